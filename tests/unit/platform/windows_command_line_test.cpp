// The quoting of child command lines, checked against Windows' own splitting.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "platform/windows/text.h"

namespace velmora {

namespace {

using platform::windows::narrow;
using platform::windows::widen;

// CommandLineToArgvW hands back one block that holds both the pointers and the texts, so each
// argument is copied out as UTF-8 before LocalFree releases it.
std::vector<std::string> splitBySystem(const std::string& line) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(widen(line).c_str(), &count);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    ::LocalFree(argv);
    return args;
}

TEST(WindowsCommandLineSplitting, GivesBackEveryArgument) {
    // Backslashes are special to Windows only in front of a quote. The text a, two backslashes,
    // quote, b must therefore be written with five backslashes before the quote, and an argument
    // with a space and a backslash at its end needs that one doubled before the closing quote.
    const std::vector<std::string> args = {
        "",
        "\\",
        "\\\\",
        "a\\\\\"b",
        "trailing\\",
        "in side\\",
        "C:\\Program Files\\",
        "\"",
        "\"\"",
        "x\"y\"z",
        "tab\there",
        "a b c",
        "\\\\server\\share\\",
        "-Dplugin.path=..\\plugin",
        "caf\xc3\xa9 \xe2\x82\xac",
        "\xe6\x97\xa5\xe6\x9c\xac",
    };
    // The splitting returns the program as argument zero, so it leads the expected list.
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(splitBySystem(windowsCommandLine("prog", args)), expected);
}

// Windows reads the first word without backslash escapes, so the program's backslashes must arrive
// undoubled.
TEST(WindowsCommandLineSplitting, KeepsTheProgramTextAsGiven) {
    EXPECT_EQ(splitBySystem(windowsCommandLine("..\\jre\\bin\\java.exe", {"-jar", "a b.jar"})),
              (std::vector<std::string>{"..\\jre\\bin\\java.exe", "-jar", "a b.jar"}));
    EXPECT_EQ(splitBySystem(windowsCommandLine("chcp", {"65001"})),
              (std::vector<std::string>{"chcp", "65001"}));
}

}  // namespace

}  // namespace velmora
