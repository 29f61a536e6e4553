/*
 * Turns the text of a plain scalar into a number, or into nothing when the text as a whole lacks
 * the wanted form. Both integer parsers strip a sign, then share one path that picks the base from
 * the prefix and builds an unsigned 64-bit magnitude; the signed parser narrows it afterwards.
 * Floats are matched against a grammar first and converted second, so the conversion does not
 * decide what counts as a float.
 */
#include "yaml/number.h"

#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

struct Digits {
    std::string_view text;
    unsigned base;
};

// "0" followed by nothing but octal digits is octal, as in C; a prefix needs
// at least one digit after it.
std::optional<Digits> splitBase(std::string_view text) {
    // A sign with nothing after it ends up here, so "+" is not an integer.
    if (text.empty()) {
        return {};
    }
    if (text[0] != '0') {
        return Digits{text, 10};
    }
    // With two characters, "0x" has no digit after the prefix; it drops to the octal case, where
    // 'x' is refused.
    if (text.size() >= 3) {
        switch (text[1]) {
            case 'x':
            case 'X':
                return Digits{text.substr(2), 16};
            case 'o':
            case 'O':
                return Digits{text.substr(2), 8};
            case 'b':
            case 'B':
                return Digits{text.substr(2), 2};
            default:
                break;
        }
    }
    // A lone "0" leaves an empty digit string, which parseMagnitude reads as 0. "017" gives 15,
    // while "089" is no integer because 8 is not an octal digit.
    return Digits{text.substr(1), 8};
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::size_t countDigits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return end - from;
}

bool isSign(char c) {
    return c == '+' || c == '-';
}

bool hasFloatForm(std::string_view text) {
    std::size_t i = (!text.empty() && isSign(text[0])) ? 1 : 0;
    std::size_t whole = countDigits(text, i);
    i += whole;
    if (i < text.size() && text[i] == '.') {
        std::size_t fraction = countDigits(text, i + 1);
        // A lone "." has no digit on either side, whereas "1." and ".5" each have one.
        if (whole == 0 && fraction == 0) {
            return false;
        }
        i += 1 + fraction;
    } else if (whole == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && isSign(text[i])) {
            ++i;
        }
        std::size_t exponent = countDigits(text, i);
        if (exponent == 0) {
            return false;
        }
        i += exponent;
    }
    return i == text.size();
}

std::optional<std::uint64_t> parseMagnitude(std::string_view text) {
    std::optional<Digits> digits = splitBase(text);
    if (!digits) {
        return {};
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits->text) {
        int digit = digitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= digits->base) {
            return {};
        }
        // Tested before multiplying, since the unsigned product would wrap silently. With value
        // 1844674407370955161 in base 10, a next digit 5 gives exactly the maximum and passes; 6
        // lowers the quotient to 1844674407370955160 and is refused.
        if (value > (kMax - static_cast<unsigned>(digit)) / digits->base) {
            return {};
        }
        value = value * digits->base + static_cast<unsigned>(digit);
    }
    return value;
}

}  // namespace

// A minus sign is the signed form's: any negative value but zero lies inside
// the signed range or beyond both.
std::optional<std::uint64_t> parseUnsignedInteger(std::string_view text) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    return parseMagnitude(text);
}

std::optional<std::int64_t> parseSignedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && isSign(text[0])) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::optional<std::uint64_t> magnitude = parseMagnitude(text);
    if (!magnitude) {
        return {};
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        return *magnitude <= kMax ? std::optional<std::int64_t>(*magnitude) : std::nullopt;
    }
    // The negative side reaches one further than the positive: a magnitude of 2^63 is accepted and
    // becomes the lowest 64-bit value.
    if (*magnitude > kMax + 1) {
        return {};
    }
    // -(2^63) has no positive counterpart, so negate in unsigned arithmetic.
    return static_cast<std::int64_t>(~*magnitude + 1);
}

std::optional<double> parseFloat(std::string_view text) {
    // strtod alone would also take "inf", "nan", hexadecimal, or a valid beginning followed by
    // other text.
    if (!hasFloatForm(text)) {
        return {};
    }
    // The form decides: a magnitude beyond the double range is still a float,
    // an infinite one, and one too small is the nearest value, zero included.
    const std::string copy(text);
    // strtod reads up to a terminating null, which a string_view does not promise; hence the copy.
    return std::strtod(copy.c_str(), nullptr);
}

std::string withoutUnderscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '_') {
            out += c;
        }
    }
    return out;
}

}  // namespace velmora
