#include "launcher/own_executable.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(EntriesNamingFile, FindsEveryNameThatLandsOnTheRunningLauncher) {
    const std::vector<std::string> names = {
        "launcher.exe",     "Launcher.exe",      "./LAUNCHER.EXE",
        "bin/launcher.exe", "x/../launcher.exe", "launcher.exe.bak",
        "launcher",         "./launcher",        ""};
    EXPECT_EQ(entriesNamingFile(names, "C:\\svc", "C:\\svc\\launcher.exe", kWindowsStyle),
              (std::vector<std::string>{"launcher.exe", "Launcher.exe", "./LAUNCHER.EXE",
                                        "x/../launcher.exe"}));
    EXPECT_EQ(entriesNamingFile(names, "/opt/svc", "/opt/svc/launcher", kPosixStyle),
              (std::vector<std::string>{"launcher", "./launcher"}));
    EXPECT_TRUE(entriesNamingFile(names, "/opt/svc", "/opt/other/launcher", kPosixStyle).empty());
}

TEST(SamePathName, FoldsCaseOnlyWhereTheFileSystemDoes) {
    EXPECT_TRUE(samePathName("C:\\A\\b.EXE", "c:\\a\\B.exe", kWindowsStyle));
    EXPECT_FALSE(samePathName("C:\\A\\b.EXE", "C:\\A\\b.exe.", kWindowsStyle));
    EXPECT_FALSE(samePathName("/a/B", "/a/b", kPosixStyle));
    EXPECT_TRUE(samePathName("/a/b", "/a/b", kPosixStyle));
}

}  // namespace

}  // namespace velmora
