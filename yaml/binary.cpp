/*
 * Decodes base64 by dropping line breaks and taking the remaining symbols four at a time, each
 * group giving one to three bytes. A length that is no multiple of four, or a symbol out of place,
 * a space included, gives nothing at all rather than the bytes so far. Empty text decodes to an
 * empty string, not to nothing.
 */
#include "yaml/binary.h"

namespace velmora {

namespace {

// Gives -1 for '=' too, so the caller has to recognise padding itself.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    const std::string symbols = withoutLineBreaks(text);
    if (symbols.size() % 4 != 0) {
        return {};
    }
    std::string out;
    for (std::size_t group = 0; group < symbols.size(); group += 4) {
        const bool last = group + 4 == symbols.size();
        unsigned bits = 0;
        int padding = 0;
        for (std::size_t i = group; i < group + 4; ++i) {
            int value = sextet(symbols[i]);
            // Padding only closes the last group, and only its last one or two places.
            if (symbols[i] == '=' && last && i >= group + 2) {
                ++padding;
                value = 0;
            } else if (value < 0 || padding > 0) {
                return {};
            }
            // "TWE=" gives 19, 22, 4 and 0, so bits is 0x4D6100; with one padding place, only 0x4D
            // and 0x61 are put out.
            bits = bits << 6 | static_cast<unsigned>(value);
        }
        out += static_cast<char>(bits >> 16 & 0xFF);
        if (padding < 2) {
            out += static_cast<char>(bits >> 8 & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(bits & 0xFF);
        }
    }
    return out;
}

}  // namespace velmora
