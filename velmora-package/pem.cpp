#include "velmora-package/pem.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 64;

std::string base64(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            digits += c;
        }
    }
    if (digits.size() % 4 != 0) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        // Only the last group may end in one or two '='.
        std::size_t padding = 0;
        if (i + 4 == digits.size()) {
            padding = digits[i + 3] != '=' ? 0 : digits[i + 2] != '=' ? 1 : 2;
        }
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::size_t value = k < 4 - padding ? kAlphabet.find(digits[i + k]) : 0;
            if (value == std::string_view::npos) {
                return {};
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        for (std::size_t k = 0; k < 3 - padding; ++k) {
            out += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
        }
    }
    return out;
}

}  // namespace

std::string pemOf(std::string_view label, std::string_view der) {
    std::string text = "-----BEGIN " + std::string(label) + "-----\n";
    const std::string encoded = base64(der);
    for (std::size_t i = 0; i < encoded.size(); i += kLineLength) {
        text += encoded.substr(i, kLineLength) + "\n";
    }
    return text + "-----END " + std::string(label) + "-----\n";
}

std::optional<std::string> derOfPem(std::string_view text, std::string_view label) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    std::size_t from = text.find(begin);
    if (from == std::string_view::npos) {
        return {};
    }
    from += begin.size();
    std::size_t to = text.find(end, from);
    if (to == std::string_view::npos) {
        return {};
    }
    return unbase64(text.substr(from, to - from));
}

}  // namespace velmora
