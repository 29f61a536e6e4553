/*
 * Checks which entries of a package would land on the running launcher. entriesNamingFile places
 * each name below a folder and compares it with the launcher's path, first as text and then
 * through a predicate that tells whether two paths are the same file. Most tests pass a predicate
 * of their own, so either style can be checked without such files; one uses real files and the
 * platform's own answer.
 */
#include "launcher/own_executable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

// Denies every identity, so a match can come only from comparing the names.
bool noOtherName(const std::string&, const std::string&) {
    return false;
}

TEST(EntriesNamingFile, FindsEveryNameThatLandsOnTheRunningLauncher) {
    // The result keeps the order and spelling of the input. "x/../launcher.exe" matches once
    // cleaned, while "bin/launcher.exe" is a file in another folder.
    const std::vector<std::string> names = {
        "launcher.exe",     "Launcher.exe",      "./LAUNCHER.EXE",
        "bin/launcher.exe", "x/../launcher.exe", "launcher.exe.bak",
        "launcher",         "./launcher",        ""};
    EXPECT_EQ(
        entriesNamingFile(names, "C:\\svc", "C:\\svc\\launcher.exe", kWindowsStyle, noOtherName),
        (std::vector<std::string>{"launcher.exe", "Launcher.exe", "./LAUNCHER.EXE",
                                  "x/../launcher.exe"}));
    EXPECT_EQ(entriesNamingFile(names, "/opt/svc", "/opt/svc/launcher", kPosixStyle, noOtherName),
              (std::vector<std::string>{"launcher", "./launcher"}));
    EXPECT_TRUE(
        entriesNamingFile(names, "/opt/svc", "/opt/other/launcher", kPosixStyle, noOtherName)
            .empty());
}

TEST(EntriesNamingFile, FindsOtherNamesOfTheSameFileByIdentity) {
    const std::vector<std::string> names = {"LAUNCH~1.EXE", "bin/velmora.exe", "launcher.exe"};
    // Answers for this one order of arguments: the entry's full path first, the launcher's second.
    auto shortName = [](const std::string& a, const std::string& b) {
        return a == "C:\\svc\\LAUNCH~1.EXE" && b == "C:\\svc\\launcher.exe";
    };
    EXPECT_EQ(
        entriesNamingFile(names, "C:\\svc", "C:\\svc\\launcher.exe", kWindowsStyle, shortName),
        (std::vector<std::string>{"LAUNCH~1.EXE", "launcher.exe"}));
}

TEST(EntriesNamingFile, KnowsAHardLinkOfTheRunningFileOnThisSystem) {
    ziptest::TempDir dir;
    const std::string self = dir.write("launcher.exe", "running");
    std::filesystem::create_hard_link(self, dir / "alias.exe");
    // Holds the same bytes as the launcher but is a separate file, so equal content must not count
    // as identity. The name "missing.exe" has no file at all and must simply not match.
    dir.write("other.exe", "running");
    const std::vector<std::string> names = {"alias.exe", "other.exe", "missing.exe"};
    EXPECT_EQ(entriesNamingFile(names, dir.path(), self, nativePathStyle(), platform::sameFile),
              (std::vector<std::string>{"alias.exe"}));
}

TEST(SamePathName, FoldsCaseOnlyWhereTheFileSystemDoes) {
    EXPECT_TRUE(samePathName("C:\\A\\b.EXE", "c:\\a\\B.exe", kWindowsStyle));
    // Case is folded, but a trailing dot is not stripped, so these stay two names.
    EXPECT_FALSE(samePathName("C:\\A\\b.EXE", "C:\\A\\b.exe.", kWindowsStyle));
    EXPECT_FALSE(samePathName("/a/B", "/a/b", kPosixStyle));
    EXPECT_TRUE(samePathName("/a/b", "/a/b", kPosixStyle));
}

}  // namespace

}  // namespace velmora
