/*
 * Decides what an untagged plain scalar means under the YAML 1.1 rules. Fixed words are tried
 * first; after that the first character picks the path: a dot leads to the fraction rule, a digit
 * or sign to dates and numbers, and anything else is text. Number forms are tried from narrow to
 * wide, and whatever fits none of them is text, so resolution itself cannot fail.
 */
#include "yaml/resolve.h"

#include <limits>
#include <optional>
#include <string>

#include "yaml/number.h"
#include "yaml/timestamp.h"

namespace velmora {

namespace {

// One exact spelling and its meaning. Case variants are listed one by one, so "yes", "Yes" and
// "YES" are booleans while "yEs" is text.
struct Word {
    std::string_view text;
    Resolved value;
};

constexpr Resolved kTrue{ScalarType::boolean, true};
constexpr Resolved kFalse{ScalarType::boolean, false};
constexpr Resolved kNull{ScalarType::null};
// These initializers are positional and depend on the member order of Resolved: type, boolean,
// integer, unsignedInteger, floating.
constexpr Resolved kNaN{ScalarType::floating, false, 0, 0,
                        std::numeric_limits<double>::quiet_NaN()};
constexpr Resolved kInf{ScalarType::floating, false, 0, 0, std::numeric_limits<double>::infinity()};
constexpr Resolved kMinusInf{ScalarType::floating, false, 0, 0,
                             -std::numeric_limits<double>::infinity()};

constexpr Word kWords[] = {
    {"y", kTrue},         {"Y", kTrue},         {"yes", kTrue},       {"Yes", kTrue},
    {"YES", kTrue},       {"true", kTrue},      {"True", kTrue},      {"TRUE", kTrue},
    {"on", kTrue},        {"On", kTrue},        {"ON", kTrue},        {"n", kFalse},
    {"N", kFalse},        {"no", kFalse},       {"No", kFalse},       {"NO", kFalse},
    {"false", kFalse},    {"False", kFalse},    {"FALSE", kFalse},    {"off", kFalse},
    {"Off", kFalse},      {"OFF", kFalse},      {"", kNull},          {"~", kNull},
    {"null", kNull},      {"Null", kNull},      {"NULL", kNull},      {".nan", kNaN},
    {".NaN", kNaN},       {".NAN", kNaN},       {".inf", kInf},       {".Inf", kInf},
    {".INF", kInf},       {"+.inf", kInf},      {"+.Inf", kInf},      {"+.INF", kInf},
    {"-.inf", kMinusInf}, {"-.Inf", kMinusInf}, {"-.INF", kMinusInf},
};

std::optional<Resolved> word(std::string_view text) {
    for (const Word& w : kWords) {
        if (w.text == text) {
            return w.value;
        }
    }
    return {};
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// In a number that starts with '.', '_' may only separate two digits.
bool underscoresSeparateDigits(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' &&
            (i == 0 || i + 1 == text.size() || !isDigit(text[i - 1]) || !isDigit(text[i + 1]))) {
            return false;
        }
    }
    return true;
}

Resolved textValue() {
    return Resolved{};
}

Resolved floating(double value) {
    Resolved r{ScalarType::floating};
    r.floating = value;
    return r;
}

// ".1_5" becomes 0.15, but "._5" and ".5_" stay text.
Resolved fraction(std::string_view text) {
    if (!underscoresSeparateDigits(text)) {
        return textValue();
    }
    std::optional<double> value = parseFloat(withoutUnderscores(text));
    return value ? floating(*value) : textValue();
}

Resolved number(std::string_view text, bool datesAllowed) {
    // Dates are checked on the untouched text and before the numbers, which would not accept the
    // inner '-' and would leave the date as text.
    if (datesAllowed && isTimestamp(text)) {
        return Resolved{ScalarType::timestamp};
    }
    // Here '_' may stand anywhere after the first character: "1_000" and "1__000" are both 1000.
    const std::string plain = withoutUnderscores(text);
    if (std::optional<std::int64_t> value = parseSignedInteger(plain)) {
        Resolved r{ScalarType::integer};
        r.integer = *value;
        return r;
    }
    // Reached only when the signed form fails, so a value found here is above the signed range,
    // such as 9223372036854775808.
    if (std::optional<std::uint64_t> value = parseUnsignedInteger(plain)) {
        Resolved r{ScalarType::unsignedInteger};
        r.unsignedInteger = *value;
        return r;
    }
    // Comes last because plain digits have float form too. It catches integers beyond 64 bits and
    // "089", which is not valid octal and becomes 89.0.
    std::optional<double> value = parseFloat(plain);
    return value ? floating(*value) : textValue();
}

}  // namespace

Resolved resolvePlain(std::string_view text, bool datesAllowed) {
    if (std::optional<Resolved> w = word(text)) {
        return *w;
    }
    // Empty text is one of the words and has already returned, so there is a first character to
    // read.
    const char first = text[0];
    if (first == '.') {
        return fraction(text);
    }
    if (isDigit(first) || first == '+' || first == '-') {
        return number(text, datesAllowed);
    }
    return textValue();
}

std::string_view shortTagOf(ScalarType type) {
    switch (type) {
        case ScalarType::null:
            return "!!null";
        case ScalarType::boolean:
            return "!!bool";
        case ScalarType::integer:
        case ScalarType::unsignedInteger:
            return "!!int";
        case ScalarType::floating:
            return "!!float";
        case ScalarType::timestamp:
            return "!!timestamp";
        case ScalarType::text:
            break;
    }
    return "!!str";
}

}  // namespace velmora
