#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// One character of a UTF-8 text. A byte that does not begin a well-formed
// character (overlong forms, surrogates and values past U+10FFFF included)
// stands for itself as an invalid character of length 1.
struct Utf8Char {
    std::uint32_t code;
    std::size_t length;
    bool valid;
};

Utf8Char utf8CharAt(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

}  // namespace velmora
