/*
 * Builds readable message text from arbitrary bytes and from process status numbers. The quoting
 * walks its input once by byte index: ASCII bytes go through the escape table, while bytes from
 * 0x80 up are first checked by the UTF-8 decoder, so well-formed characters are kept as they are
 * and stray bytes become hex escapes. No state is kept between calls.
 */
#include "base/format.h"

#include <cstdio>

#include "base/utf8.h"

namespace velmora {

namespace {

void appendHexByte(std::string& out, const char* prefix, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02x", prefix, value);
    out += buf;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the UTF-8 branch
        // without this cast.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const Utf8Char character = utf8CharAt(text, i);
            if (character.valid) {
                out.append(text.substr(i, character.length));
                i += character.length;
            } else {
                // Only one byte is consumed, so a text ending in the cut-off sequence E2 82 comes
                // out as \xe2\x82.
                appendHexByte(out, "\\x", c);
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    appendHexByte(out, "\\x", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string exitStatusText(std::uint32_t status) {
    char buf[32];
    // So 65535 prints in decimal, and 0xC0000005 prints as "exit status 0xc0000005".
    if (status < 65536) {
        std::snprintf(buf, sizeof buf, "exit status %u", static_cast<unsigned>(status));
    } else {
        std::snprintf(buf, sizeof buf, "exit status 0x%x", static_cast<unsigned>(status));
    }
    return buf;
}

}  // namespace velmora
