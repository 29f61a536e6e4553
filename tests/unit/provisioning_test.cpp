/*
 * Checks rebuildRuntime against real files: whatever is at the jre path goes first, then the
 * archive is extracted there. A fixture gives each test its own directory, builds small zips in it
 * and runs the call with standard output captured, so that the status and the progress lines can
 * be compared together. A Status here tests true when it holds an error, hence ASSERT_FALSE for
 * success.
 */
#include "starter/provisioning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/path.h"
#include "tests/unit/zip_test_archive.h"

namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;

class RebuildRuntime : public ::testing::Test {
  protected:
    // The error, and what was printed.
    std::pair<Status, std::string> rebuild() {
        ::testing::internal::CaptureStdout();
        Status status = rebuildRuntime(jre_, zip_);
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    void writeRuntimeZip(const std::vector<ziptest::TestEntry>& entries) {
        TempDir::writeAt(zip_, ziptest::zipBytes(entries));
    }

    TempDir dir_;
    const std::string jre_ = dir_ / "jre";
    const std::string zip_ = dir_ / "jre.zip";
};

TEST_F(RebuildRuntime, ExtractsWithoutRemovingWhenThereIsNoJre) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    auto [status, printed] = rebuild();
    ASSERT_FALSE(status) << status->text();
    EXPECT_EQ(printed, "extracting JRE...\n");
    EXPECT_EQ(platform::readFile(joinPath({jre_, "bin", "java.exe"})).value(), "java");
}

TEST_F(RebuildRuntime, RemovesWhateverStandsAtJreFirst) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    // The plain file comes first, then a tree with a read-only file in it; both must be gone
    // before extraction.
    for (bool plainFile : {true, false}) {
        if (plainFile) {
            TempDir::writeAt(jre_, "a file named jre");
        } else {
            fs::create_directories(joinPath({jre_, "lib", "ro"}));
            platform::writeFile(joinPath({jre_, "lib", "ro", "old.txt"}), "old", 0444);
        }
        auto [status, printed] = rebuild();
        ASSERT_FALSE(status) << status->text();
        EXPECT_EQ(printed, "removing existing JRE directory...\nextracting JRE...\n");
        EXPECT_TRUE(fs::is_directory(jre_));
        EXPECT_FALSE(fs::exists(joinPath({jre_, "lib"})));
        EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));
        // The next round starts without the runtime just extracted, so it finds only the tree it
        // makes itself.
        platform::removeAll(jre_);
    }
}

TEST_F(RebuildRuntime, FailsWithTheStepsMessages) {
    fs::create_directories(jre_);
    auto [missing, printedMissing] = rebuild();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text().rfind("jre.zip not found: ", 0), 0U) << missing->text();
    EXPECT_TRUE(missing->isNotExist());
    EXPECT_EQ(printedMissing, "removing existing JRE directory...\n");
    // Removal comes before the archive is looked for, so a missing zip still costs the old jre.
    EXPECT_FALSE(fs::exists(jre_));

    // The second entry resolves to a path beside jre, not below it, and is refused. Entries are
    // written in order, so java.exe, listed ahead of it, stays on disk.
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}, {.name = "../evil", .data = "x"}});
    auto [refused, printedRefused] = rebuild();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text(),
              "failed to extract JRE: illegal file path: " + joinPath({dir_.path(), "evil"}));
    EXPECT_EQ(printedRefused, "extracting JRE...\n");
    EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));

    TempDir::writeAt(zip_, "not an archive");
    auto [unreadable, printedUnreadable] = rebuild();
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->text(), "failed to extract JRE: open " + zip_ + ": not a zip archive");
}

}  // namespace
