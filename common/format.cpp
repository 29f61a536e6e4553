/*
 * Turns text and exit statuses into printable form for messages. Quoting walks the bytes once:
 * ASCII is copied or escaped, a valid UTF-8 sequence is copied whole, and a byte that starts none
 * is written as a hex escape.
 */
#include "common/format.h"

#include <cstdio>

namespace {

// Reads the length from the lead byte, then shifts in 6 bits per continuation byte: E2 82 AC gives
// 2, 0x82, then 0x20AC. The caller's len is set only on success.
bool isValidUtf8At(std::string_view s, std::size_t i, std::size_t* len) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return false;
    }
    if (i + n > s.size()) {
        return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Two-byte forms need no overlong test, since a lead of C2 or more already gives at least
    // 0x80. The upper limit still matters for lead F4: F4 90 80 80 would be 0x110000.
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) {
        return false;
    }
    *len = n;
    return true;
}

void appendHexByte(std::string& out, const char* prefix, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02x", prefix, value);
    out += buf;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        if (c >= 0x80) {
            if (isValidUtf8At(text, i, &len)) {
                out.append(text.substr(i, len));
                i += len;
            } else {
                appendHexByte(out, "\\x", c);
                // Only one byte is passed over, so the next is judged afresh: E2 82 41 comes out
                // as \xe2\x82A.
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
    // Small codes read best in decimal, large ones in hex: 65535 stays "exit status 65535", while
    // 3221225477 becomes "exit status 0xc0000005".
    if (status < 65536) {
        std::snprintf(buf, sizeof buf, "exit status %u", static_cast<unsigned>(status));
    } else {
        std::snprintf(buf, sizeof buf, "exit status 0x%x", static_cast<unsigned>(status));
    }
    return buf;
}
