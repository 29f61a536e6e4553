#include "base/command_line.h"

namespace velmora {

std::string quoteWindowsArgument(std::string_view arg) {
    bool needsQuotes = arg.empty() || arg.find_first_of(" \t\"") != std::string_view::npos;
    if (!needsQuotes) {
        return std::string(arg);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes precede the closing quote, so they are doubled too.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
    std::string line(program);
    for (const std::string& arg : args) {
        line += ' ';
        line += quoteWindowsArgument(arg);
    }
    return line;
}

}  // namespace velmora
