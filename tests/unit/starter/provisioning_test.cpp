#include "starter/provisioning.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/path.h"
#include "tests/support/zip_builder.h"

namespace velmora {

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
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(printed, "extracting JRE...\n");
    EXPECT_EQ(platform::readFile(joinPath({jre_, "bin", "java.exe"})).value(), "java");
}

TEST_F(RebuildRuntime, RemovesWhateverStandsAtJreFirst) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    for (bool plainFile : {true, false}) {
        if (plainFile) {
            TempDir::writeAt(jre_, "a file named jre");
        } else {
            fs::create_directories(joinPath({jre_, "lib", "ro"}));
            ASSERT_TRUE(
                platform::writeFile(joinPath({jre_, "lib", "ro", "old.txt"}), "old", 0444).ok());
        }
        auto [status, printed] = rebuild();
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(printed, "removing existing JRE directory...\nextracting JRE...\n");
        EXPECT_TRUE(fs::is_directory(jre_));
        EXPECT_FALSE(fs::exists(joinPath({jre_, "lib"})));
        EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));
        ASSERT_TRUE(platform::removeAll(jre_).ok());
    }
}

TEST_F(RebuildRuntime, FailsWithTheStepsMessages) {
    fs::create_directories(jre_);
    auto [missing, printedMissing] = rebuild();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text().rfind("jre.zip not found: ", 0), 0U) << missing.error().text();
    EXPECT_TRUE(missing.error().isNotExist());
    EXPECT_EQ(printedMissing, "removing existing JRE directory...\n");
    EXPECT_FALSE(fs::exists(jre_));

    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}, {.name = "../evil", .data = "x"}});
    auto [refused, printedRefused] = rebuild();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "failed to extract JRE: illegal file path: " + joinPath({dir_.path(), "evil"}));
    EXPECT_EQ(printedRefused, "extracting JRE...\n");
    EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));

    TempDir::writeAt(zip_, "not an archive");
    auto [unreadable, printedUnreadable] = rebuild();
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().text(),
              "failed to extract JRE: open " + zip_ + ": not a zip archive");
}

}  // namespace

}  // namespace velmora
