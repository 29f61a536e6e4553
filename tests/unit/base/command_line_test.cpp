/*
 * Checks the quoting of Windows command lines in two ways: a table of exact results for single
 * arguments, and a round trip in which splitLikeWindows() must recover the arguments that
 * windowsCommandLine() joined.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {

namespace {

// The splitting rule of the Microsoft C runtime (and CommandLineToArgvW) for
// arguments after the program name, so quoting is checked by a round trip.
std::vector<std::string> splitLikeWindows(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        // Blanks at the end of the line must not produce an extra empty argument.
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote, backslashes count in pairs: three give one backslash and a
                // literal quote, two give one backslash and a quote that opens or closes.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                    // A doubled quote inside quotes stands for one literal quote, and the quoted
                    // part goes on.
                    arg += '"';
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
            } else {
                // Backslashes not followed by a quote are literal, as in ..\jre.
                arg.append(slashes, '\\');
                if (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
                    arg += line[i++];
                }
            }
        }
        // Pushed even when empty, which is how "" comes back as an empty argument.
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\""},
        {"plain", "plain"},
        {"\\", "\\"},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"-Dpath=..\\jre", "-Dpath=..\\jre"},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
    };
    for (const auto& [arg, expected] : cases) {
        EXPECT_EQ(quoteWindowsArgument(arg), expected) << arg;
    }
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
    const std::vector<std::string> args = {
        "",     "\\",        "\\\\",       "a\\\\\"b",  "trailing\\", "in side\\",
        "\"",   "\"\"",      "x\"y\"z",    "tab\there", "a b c",      "\\\\server\\share\\",
        "-jar", "..\\a.jar", "caf\xc3\xa9"};
    std::string line = windowsCommandLine("prog", args);
    // The splitter handles only what follows the program name, so the five characters of "prog "
    // are checked and then cut off.
    ASSERT_EQ(line.rfind("prog ", 0), 0U);
    EXPECT_EQ(splitLikeWindows(line.substr(5)), args);
    EXPECT_EQ(windowsCommandLine("chcp", {"65001"}), "chcp 65001");
}

}  // namespace

}  // namespace velmora
