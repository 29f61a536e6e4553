/*
 * Decodes UTF-8 strictly, one character at a time; validation is that decoder run from start to
 * end, stopping at the first invalid byte.
 */
#include "base/utf8.h"

namespace velmora {

Utf8Char utf8CharAt(std::string_view text, std::size_t i) {
    // The index must lie inside the text; it is not checked here.
    const auto lead = static_cast<unsigned char>(text[i]);
    const Utf8Char invalid{lead, 1, false};
    if (lead < 0x80) {
        return Utf8Char{lead, 1, true};
    }
    // Length 0 marks a continuation byte, which cannot begin a character.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) {
        return invalid;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return invalid;
        }
        code = code << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return invalid;
    }
    return Utf8Char{code, length, true};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8CharAt(text, i);
        if (!c.valid) {
            return false;
        }
        i += c.length;
    }
    return true;
}

}  // namespace velmora
