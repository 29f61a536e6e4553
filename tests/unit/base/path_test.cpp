#include "base/path.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

struct CleanCase {
    const char* in;
    const char* windows;
    const char* posix;
};

TEST(CleanPath, FollowsTheRuleInBothStyles) {
    const CleanCase cases[] = {
        {"", ".", "."},
        {".", ".", "."},
        {"a/b", "a\\b", "a/b"},
        {"a\\b", "a\\b", "a/b"},
        {"a//b\\\\c", "a\\b\\c", "a/b/c"},
        {"./a/./b/.", "a\\b", "a/b"},
        {"a/../b", "b", "b"},
        {"a/..", ".", "."},
        {"..", "..", ".."},
        {"../..", "..\\..", "../.."},
        {"../a/../../b", "..\\..\\b", "../../b"},
        {"/a/../..", "\\", "/"},
        {"/x.txt", "\\x.txt", "/x.txt"},
        {"C:\\", "C:\\", "C:"},
        {"C:\\a\\..", "C:\\", "C:"},
        {"C:\\..\\a", "C:\\a", "a"},
        {"C:", "C:.", "C:"},
        {"c:/Program Files/x/", "c:\\Program Files\\x", "c:/Program Files/x"},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(cleanPath(c.in, kWindowsStyle), c.windows) << c.in;
        EXPECT_EQ(cleanPath(c.in, kPosixStyle), c.posix) << c.in;
    }
}

struct JoinCase {
    std::initializer_list<std::string_view> parts;
    const char* windows;
};

TEST(JoinPath, JoinsBelowEachOtherAndCleans) {
    const JoinCase cases[] = {
        {{"..", "jre", "bin"}, "..\\jre\\bin"},
        {{"..", "jre", "bin", "java.exe"}, "..\\jre\\bin\\java.exe"},
        {{"..\\plugin", "upgrade"}, "..\\plugin\\upgrade"},
        {{"..\\jre", "/x.txt"}, "..\\jre\\x.txt"},
        {{"..\\jre", "../evil.txt"}, "..\\evil.txt"},
        {{"..\\jre", "./"}, "..\\jre"},
        {{"..\\jre", ""}, "..\\jre"},
        {{"C:\\", "a.txt"}, "C:\\a.txt"},
        {{"version", "upgrade.zip\n"}, "version\\upgrade.zip\n"},
        {{"version", "..\\..\\x"}, "..\\x"},
        {{"", ""}, ""},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(joinPath(c.parts, kWindowsStyle), c.windows);
    }
    EXPECT_EQ(joinPath({"..", "jre", "bin"}, kPosixStyle), "../jre/bin");
}

TEST(DirPath, KeepsTheRootSeparator) {
    EXPECT_EQ(dirPath("D:\\svc\\launcher.exe", kWindowsStyle), "D:\\svc");
    EXPECT_EQ(dirPath("C:\\x.exe", kWindowsStyle), "C:\\");
    EXPECT_EQ(dirPath("Z:\\a\\b\\..\\c.exe", kWindowsStyle), "Z:\\a");
    EXPECT_EQ(dirPath("x.exe", kWindowsStyle), ".");
    EXPECT_EQ(dirPath("/opt/svc/bin/velmora", kPosixStyle), "/opt/svc/bin");
    EXPECT_EQ(dirPath("/velmora", kPosixStyle), "/");
}

}  // namespace

}  // namespace velmora
