#include "platform/windows/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::platform::windows {

namespace {

struct ExtendedCase {
    const char* path;
    const char* workingDir;
    const char* extended;
};

TEST(ExtendedPath, MakesEveryPathAbsoluteCleanAndExtended) {
    // Surplus ".." parts stop at the root, which is the drive or the server's share. A path
    // relative to another drive, D:a.txt, stays as it is, because the given directory says nothing
    // about D:, and so does a device path.
    const ExtendedCase cases[] = {
        {"C:\\svc\\a.txt", "D:\\x", "\\\\?\\C:\\svc\\a.txt"},
        {"c:/svc/./b/../a.txt", "D:\\x", "\\\\?\\c:\\svc\\a.txt"},
        {"C:\\", "D:\\x", "\\\\?\\C:\\"},
        {"version\\u.zip", "C:\\svc", "\\\\?\\C:\\svc\\version\\u.zip"},
        {"..\\jre\\bin\\java.exe", "C:\\svc\\bin", "\\\\?\\C:\\svc\\jre\\bin\\java.exe"},
        {"..\\..\\..\\x", "C:\\svc", "\\\\?\\C:\\x"},
        {".", "C:\\svc", "\\\\?\\C:\\svc"},
        {"\\top.txt", "C:\\svc", "\\\\?\\C:\\top.txt"},
        {"C:a.txt", "C:\\svc", "\\\\?\\C:\\svc\\a.txt"},
        {"D:a.txt", "C:\\svc", "D:a.txt"},
        {"\\\\server\\share\\svc\\a", "C:\\", "\\\\?\\UNC\\server\\share\\svc\\a"},
        {"bin", "\\\\server\\share\\svc", "\\\\?\\UNC\\server\\share\\svc\\bin"},
        {"\\x", "\\\\server\\share\\svc", "\\\\?\\UNC\\server\\share\\x"},
        {"..\\..\\x", "\\\\?\\C:\\svc", "\\\\?\\C:\\x"},
        {"a", "\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share\\a"},
        {"\\\\?\\C:\\a\\..\\b", "C:\\", "\\\\?\\C:\\b"},
        {"\\\\.\\pipe\\x", "C:\\", "\\\\.\\pipe\\x"},
        // Windows would drop the dot and the space; the prefix keeps them.
        {"C:\\svc\\readme.", "C:\\", "\\\\?\\C:\\svc\\readme."},
        {"C:\\svc\\NUL", "C:\\", "\\\\?\\C:\\svc\\NUL"},
    };
    for (const ExtendedCase& c : cases) {
        EXPECT_EQ(extendedPath(c.path, c.workingDir), c.extended) << c.path;
    }
}

TEST(WorkingDirectoryPath, KeepsTheOrdinaryFormWhereItFits) {
    EXPECT_EQ(workingDirectoryPath("C:\\svc\\..\\svc"), "C:\\svc");
    EXPECT_EQ(workingDirectoryPath("\\\\?\\C:\\svc"), "C:\\svc");
    EXPECT_EQ(workingDirectoryPath("\\\\?\\UNC\\server\\share\\svc"), "\\\\server\\share\\svc");
    // 303 characters, over the 260 of MAX_PATH, so the prefix is added here.
    const std::string deep = "C:\\" + std::string(300, 'd');
    EXPECT_EQ(workingDirectoryPath(deep), "\\\\?\\" + deep);
}

}  // namespace

}  // namespace velmora::platform::windows
