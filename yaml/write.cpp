/*
 * Writes mapping lines whose text values read back as text. A value is put in double quotes if the
 * plain rules would give it another type or if it has characters that need escapes, in single
 * quotes if it would merely be taken for syntax, and is otherwise left plain. The type test shares
 * resolvePlain with the reading side, so a change to the words or number forms there also changes
 * what is quoted here.
 */
#include "yaml/write.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"
#include "yaml/resolve.h"

namespace velmora {

namespace {

bool isBreak(std::uint32_t c) {
    return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Characters that may stand as they are in any scalar style: printable, and
// neither a line break nor a byte-order mark.
bool isPrintable(const Utf8Char& c) {
    // A tab is below 0x20 and so not printable here; text containing one is written in double
    // quotes as \t.
    const std::uint32_t x = c.code;
    return c.valid && !isBreak(x) &&
           ((x >= 0x20 && x <= 0x7E) || (x >= 0xA0 && x <= 0xD7FF) ||
            (x >= 0xE000 && x <= 0xFFFD && x != 0xFEFF) || x >= 0x10000);
}

bool needsEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8CharAt(text, i);
        if (!isPrintable(c)) {
            return true;
        }
        i += c.length;
    }
    return false;
}

bool isIndicator(char c) {
    return std::string_view("#,[]{}&*!|>'\"%@`").find(c) != std::string_view::npos;
}

// Whether the text, all of whose characters are printable, would be read as
// YAML syntax (an indicator, a comment, a document marker, surrounding
// blanks) if it stood plain as a block mapping value.
bool readsAsSyntax(std::string_view text) {
    // front() and back() need non-empty text. yamlScalar ensures this, since empty text resolves
    // to null and is quoted earlier.
    if (text.front() == ' ' || text.back() == ' ' || text.substr(0, 3) == "---" ||
        text.substr(0, 3) == "...") {
        return true;
    }
    // The end of the text counts as a blank because a line break follows the value. So "a:" and
    // "a: b" are syntax, while "a:b" and "-x" can stay plain.
    auto blankAfter = [&](std::size_t i) { return i + 1 == text.size() || text[i + 1] == ' '; };
    const char first = text.front();
    if (isIndicator(first) || ((first == '-' || first == '?' || first == ':') && blankAfter(0))) {
        return true;
    }
    // Starts at 1 because the first character was judged above and the '#' test looks one back: "a
    // #b" would start a comment, "a#b" would not.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((text[i] == ':' && blankAfter(i)) || (text[i] == '#' && text[i - 1] == ' ')) {
            return true;
        }
    }
    return false;
}

std::string escaped(std::uint32_t code) {
    switch (code) {
        case 0x00:
            return "\\0";
        case 0x07:
            return "\\a";
        case 0x08:
            return "\\b";
        case 0x09:
            return "\\t";
        case 0x0A:
            return "\\n";
        case 0x0B:
            return "\\v";
        case 0x0C:
            return "\\f";
        case 0x0D:
            return "\\r";
        case 0x1B:
            return "\\e";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case 0x85:
            return "\\N";
        case 0x2028:
            return "\\L";
        case 0x2029:
            return "\\P";
        default:
            break;
    }
    char buf[16];
    if (code <= 0xFF) {
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(code));
    } else if (code <= 0xFFFF) {
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(code));
    } else {
        std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(code));
    }
    return buf;
}

std::string doubleQuoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8CharAt(text, i);
        if (isPrintable(c) && c.code != '"' && c.code != '\\') {
            out.append(text.substr(i, c.length));
        } else {
            out += escaped(c.code);
        }
        i += c.length;
    }
    return out + "\"";
}

// Doubling is the only escape this style has, so 'a' with its quotes becomes '''a'''. Unprintable
// characters cannot be expressed, which is why needsEscapes is consulted first.
std::string singleQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

}  // namespace

std::string yamlScalar(std::string_view text) {
    // Strings such as "yes", "123" or "2001-01-01" are caught here; written plain they would come
    // back as another type.
    if (resolvePlain(text).type != ScalarType::text || needsEscapes(text)) {
        return doubleQuoted(text);
    }
    return readsAsSyntax(text) ? singleQuoted(text) : std::string(text);
}

// The key is copied without quoting, so it must be one that can stand plain. Numbers and booleans
// are left unquoted so that they resolve to their own types.
std::string mappingLine(std::string_view key, const FieldValue& value) {
    std::string out(key);
    out += ": ";
    if (const auto* text = std::get_if<std::string>(&value)) {
        out += yamlScalar(*text);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*number);
    } else {
        out += std::get<bool>(value) ? "true" : "false";
    }
    out += '\n';
    return out;
}

}  // namespace velmora
