/*
 * Tests two helpers on real directories: isDirExists, which tells a directory from anything else,
 * and moveJarFiles, which moves jar files from an upgrade directory into the plugin directory
 * above it. The fixture makes both directories and captures standard output, as each successful
 * move prints one renamed line. Those lines reveal the order of the moves and how far they got
 * before a failure.
 */
#include "starter/plugins.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/format.h"
#include "base/path.h"
#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;

TEST(IsDirExists, TellsDirectoriesFromEverythingElse) {
    TempDir dir;
    dir.write("file", "x");
    struct Case {
        std::string path;
        bool isDir;
        bool error;
    };
    // Absence is an answer, not an error, even below a path that is a plain file. Only the name
    // with a NUL inside gives an error; its length of 8 is passed because the literal would
    // otherwise end at the NUL.
    const Case cases[] = {
        {dir.path(), true, false},
        {dir / "file", false, false},
        {dir / "absent", false, false},
        {joinPath({dir / "absent", "below"}), false, false},
        {joinPath({dir / "file", "below"}), false, false},
        {dir / std::string("nul\0name", 8), false, true},
    };
    for (const Case& c : cases) {
        DirCheck check = isDirExists(c.path);
        EXPECT_EQ(check.isDir, c.isDir) << c.path;
        EXPECT_EQ(!check.error.ok(), c.error) << c.path;
    }
}

class MoveJarFiles : public ::testing::Test {
  protected:
    MoveJarFiles() {
        fs::create_directories(from_);
        fs::create_directories(to_);
    }

    // The error, and what was printed.
    std::pair<Status, std::string> move() {
        ::testing::internal::CaptureStdout();
        Status status = moveJarFiles(from_, to_);
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    std::string renamedLine(const std::string& name) const {
        return "renamed: " + joinPath({from_, name}) + " -> " + joinPath({to_, name}) + "\n";
    }

    // Declaration order matters: to_ is built from dir_, and from_ from to_.
    TempDir dir_;
    const std::string to_ = dir_ / "plugin";
    const std::string from_ = joinPath({to_, "upgrade"});
};

TEST_F(MoveJarFiles, MovesLowerCaseJarFilesInByteOrderAndLeavesTheRest) {
    // Each file holds its own name as content, so the moved b.jar can be told from the older one
    // it replaces.
    for (const char* name :
         {"b.jar", "A.jar", "c.JAR", "notes.txt", "x.tar.jar", ".jar", "a.jar.bak", "jar"}) {
        ziptest::TempDir::writeAt(joinPath({from_, name}), name);
    }
    fs::create_directories(joinPath({from_, "old.jar"}));
    ziptest::TempDir::writeAt(joinPath({to_, "b.jar"}), "older b");

    auto [status, printed] = move();
    ASSERT_TRUE(status.ok()) << status.error().text();
    // Byte order puts '.' (0x2E) before 'A' (0x41) before 'b' (0x62). A name that is nothing but
    // .jar counts as a match.
    EXPECT_EQ(printed, renamedLine(".jar") + renamedLine("A.jar") + renamedLine("b.jar") +
                           renamedLine("x.tar.jar"));
    EXPECT_EQ(platform::readFile(joinPath({to_, "b.jar"})).value(), "b.jar");
    for (const char* left : {"c.JAR", "notes.txt", "a.jar.bak", "jar", "old.jar"}) {
        EXPECT_TRUE(fs::exists(joinPath({from_, left}))) << left;
    }
    EXPECT_FALSE(fs::exists(joinPath({from_, "b.jar"})));
}

TEST_F(MoveJarFiles, StopsAtADirectoryInTheWay) {
    for (const char* name : {"Z.jar", "a.jar", "b.jar"}) {
        ziptest::TempDir::writeAt(joinPath({from_, name}), name);
    }
    // Z.jar sorts before a.jar and has already been moved when a.jar meets this directory; b.jar
    // comes after the failure and stays where it is.
    fs::create_directories(joinPath({to_, "a.jar"}));

    auto [status, printed] = move();
    ASSERT_FALSE(status.ok());
    const std::string oldPath = joinPath({from_, "a.jar"});
    const std::string newPath = joinPath({to_, "a.jar"});
    const std::string prefix =
        "rename fail " + velmora::quoted(oldPath) + " -> " + velmora::quoted(newPath) + ": ";
    EXPECT_EQ(status.error().text().rfind(prefix, 0), 0U) << status.error().text();
    ASSERT_NE(status.error().cause(), nullptr);
    EXPECT_EQ(status.error().text(), prefix + status.error().cause()->text());
    EXPECT_EQ(printed, renamedLine("Z.jar"));
    EXPECT_TRUE(fs::exists(joinPath({from_, "a.jar"})));
    EXPECT_TRUE(fs::exists(joinPath({from_, "b.jar"})));
}

TEST_F(MoveJarFiles, DoesNothingWithoutBothDirectories) {
    // A jar is waiting in from_, so the cases with a usable source show that a bad target stops
    // the move.
    ziptest::TempDir::writeAt(joinPath({from_, "a.jar"}), "a");
    const std::string file = dir_.write("file", "x");
    const std::pair<std::string, std::string> cases[] = {
        {from_, dir_ / "absent"}, {dir_ / "absent", to_}, {from_, file}, {file, to_}};
    for (const auto& [from, to] : cases) {
        ::testing::internal::CaptureStdout();
        Status status = moveJarFiles(from, to);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(status.ok()) << from << " -> " << to;
    }
    EXPECT_TRUE(fs::exists(joinPath({from_, "a.jar"})));
}

}  // namespace

}  // namespace velmora
