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
    // The error, and what was printed; the archive is opened first, as the
    // start does before its check. The removal set aside has ended when this
    // returns, its outcome in removed_.
    std::pair<Status, std::string> rebuild() {
        Result<platform::InputFile> archive = openRuntimeArchive(zip_);
        if (!archive) {
            // Returns before the capture starts, so a missing archive gives no output, and
            // removed_ keeps its earlier value.
            return {archive.status(), ""};
        }
        ::testing::internal::CaptureStdout();
        BackgroundRemoval oldRuntimes;
        Status status = rebuildRuntime(jre_, old_, *archive, oldRuntimes);
        // Waiting comes before the tests look at the disk: until it returns, old_ may still be
        // there.
        removed_ = oldRuntimes.wait();
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    void writeRuntimeZip(const std::vector<ziptest::TestEntry>& entries) {
        TempDir::writeAt(zip_, ziptest::zipBytes(entries));
    }

    TempDir dir_;
    const std::string jre_ = dir_ / "jre";
    const std::string old_ = dir_ / kOldRuntimesDir;
    const std::string zip_ = dir_ / "jre.zip";
    Status removed_;
};

TEST_F(RebuildRuntime, ExtractsWithoutRemovingWhenThereIsNoJre) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    auto [status, printed] = rebuild();
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(printed, "extracting JRE...\n");
    EXPECT_EQ(platform::readFile(joinPath({jre_, "bin", "java.exe"})).value(), "java");
    // Nothing was there to set aside, so no empty directory may stay behind.
    EXPECT_FALSE(fs::exists(old_));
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
            // On POSIX a file is deleted by writing to its directory, so without owner_write an
            // ordinary user can't empty ro until the permission is changed. The removal has to
            // deal with that by itself.
            fs::permissions(joinPath({jre_, "lib", "ro"}),
                            fs::perms::owner_read | fs::perms::owner_exec);
        }
        auto [status, printed] = rebuild();
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(printed, "removing existing JRE directory...\nextracting JRE...\n");
        EXPECT_TRUE(fs::is_directory(jre_));
        EXPECT_FALSE(fs::exists(joinPath({jre_, "lib"})));
        EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));
        EXPECT_TRUE(removed_.ok()) << removed_.error().text();
        EXPECT_FALSE(fs::exists(old_));
        // Clears the extracted runtime so that the next round starts with just the tree it builds.
        ASSERT_TRUE(platform::removeAll(jre_).ok());
    }
}

// What killed starts left aside goes with the next start, whether or not
// there is a jre to set aside beside it.
TEST_F(RebuildRuntime, RemovesWhatEarlierStartsLeftAside) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    for (bool withJre : {true, false}) {
        // Leftovers of both kinds, a tree and a plain file. They must go in either round, though
        // only the first has a jre to set aside.
        fs::create_directories(joinPath({old_, "1", "lib"}));
        TempDir::writeAt(joinPath({old_, "1", "lib", "half.txt"}), "half removed");
        TempDir::writeAt(joinPath({old_, "2"}), "a plain file set aside");
        if (withJre) {
            fs::create_directories(joinPath({jre_, "lib"}));
            TempDir::writeAt(joinPath({jre_, "lib", "old.txt"}), "old");
        }
        auto [status, printed] = rebuild();
        ASSERT_TRUE(status.ok()) << status.error().text();
        // Removing leftovers is silent: the removing line is printed for an existing jre alone.
        EXPECT_EQ(printed, withJre ? "removing existing JRE directory...\nextracting JRE...\n"
                                   : "extracting JRE...\n");
        EXPECT_TRUE(removed_.ok()) << removed_.error().text();
        EXPECT_FALSE(fs::exists(old_));
        EXPECT_FALSE(fs::exists(joinPath({jre_, "lib"})));
        EXPECT_EQ(platform::readFile(joinPath({jre_, "bin", "java.exe"})).value(), "java");
        ASSERT_TRUE(platform::removeAll(jre_).ok());
    }
}

// A start that stops at its runtime still removes what earlier starts left
// aside and what it set aside itself: the next start may be long in coming.
TEST_F(RebuildRuntime, RemovesWhatWasLeftAsideWhateverStopsTheExtraction) {
    const std::vector<std::pair<const char*, std::string>> archives = {
        {"an entry outside jre",
         ziptest::zipBytes({{.name = "bin/java.exe", .data = "java"}, {.name = "../evil"}})},
        {"an entry failing its checksum",
         ziptest::zipBytes({{.name = "bin/java.exe", .data = "java", .crc32 = 1}})},
        {"no archive at all", "not an archive"},
    };
    for (const auto& [what, bytes] : archives) {
        fs::create_directories(joinPath({old_, "1", "lib"}));
        TempDir::writeAt(joinPath({old_, "1", "lib", "half.txt"}), "half removed");
        fs::create_directories(joinPath({jre_, "lib"}));
        TempDir::writeAt(joinPath({jre_, "lib", "old.txt"}), "old");
        TempDir::writeAt(zip_, bytes);
        auto [status, printed] = rebuild();
        ASSERT_FALSE(status.ok()) << what;
        EXPECT_EQ(status.error().text().rfind("failed to extract JRE: ", 0), 0U)
            << what << ": " << status.error().text();
        EXPECT_TRUE(removed_.ok()) << what << ": " << removed_.error().text();
        EXPECT_FALSE(fs::exists(old_)) << what;
        EXPECT_FALSE(fs::exists(joinPath({jre_, "lib", "old.txt"}))) << what;
        ASSERT_TRUE(platform::removeAll(jre_).ok());
        ASSERT_TRUE(platform::removeAll(old_).ok());
    }
}

// Where nothing can be set aside, jre goes in place as it always did, and
// whatever stood at the aside name goes too.
TEST_F(RebuildRuntime, RemovesInPlaceWhereItCannotSetAside) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}});
    // A plain file holds the name where the directory would be, so nothing can be created below
    // it.
    TempDir::writeAt(old_, "no directory can be made here");
    fs::create_directories(joinPath({jre_, "lib"}));
    TempDir::writeAt(joinPath({jre_, "lib", "old.txt"}), "old");
    auto [status, printed] = rebuild();
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(printed, "removing existing JRE directory...\nextracting JRE...\n");
    EXPECT_FALSE(fs::exists(joinPath({jre_, "lib"})));
    EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));
    EXPECT_TRUE(removed_.ok()) << removed_.error().text();
    EXPECT_FALSE(fs::exists(old_));
}

TEST_F(RebuildRuntime, ExtractsTheArchiveItOpenedWhateverBecomesOfTheName) {
    writeRuntimeZip({{.name = "bin/java.exe", .data = "checked"}});
    Result<platform::InputFile> archive = openRuntimeArchive(zip_);
    ASSERT_TRUE(archive) << archive.error().text();
    // The replacement differs in content and has an extra entry, so opening the archive by name
    // again would show in the checks below.
    const std::string other = dir_ / "other.zip";
    TempDir::writeAt(other, ziptest::zipBytes({{.name = "bin/java.exe", .data = "swapped"},
                                               {.name = "bin/planted.dll", .data = "x"}}));
    // Windows refuses the swap itself while the archive is open.
    std::error_code swapped;
    // The error_code overload reports a refusal instead of throwing, which lets the test go on
    // where the rename fails.
    fs::rename(other, zip_, swapped);
    EXPECT_EQ(static_cast<bool>(swapped), platform::kPathSeparator == '\\');
    ::testing::internal::CaptureStdout();
    BackgroundRemoval oldRuntimes;
    Status status = rebuildRuntime(jre_, old_, *archive, oldRuntimes);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(status.ok()) << status.error().text();
    // Where the rename succeeded, zip_ now names the other archive; getting "checked" shows that
    // the extraction read the file opened earlier.
    EXPECT_EQ(platform::readFile(joinPath({jre_, "bin", "java.exe"})).value(), "checked");
    EXPECT_FALSE(fs::exists(joinPath({jre_, "bin", "planted.dll"})));
}

TEST_F(RebuildRuntime, FailsWithTheStepsMessages) {
    fs::create_directories(jre_);
    // Opening fails before rebuildRuntime is called, so the existing jre survives and no line is
    // printed.
    auto [missing, printedMissing] = rebuild();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text().rfind("jre.zip not found: ", 0), 0U) << missing.error().text();
    EXPECT_TRUE(missing.error().isNotExist());
    EXPECT_EQ(printedMissing, "");
    EXPECT_TRUE(fs::exists(jre_));

    writeRuntimeZip({{.name = "bin/java.exe", .data = "java"}, {.name = "../evil", .data = "x"}});
    auto [refused, printedRefused] = rebuild();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "failed to extract JRE: illegal file path: " + joinPath({dir_.path(), "evil"}));
    // jre is still there from the step above, hence the removing line. The second entry is refused
    // only after java.exe was written, which leaves a partly filled jre.
    EXPECT_EQ(printedRefused, "removing existing JRE directory...\nextracting JRE...\n");
    EXPECT_TRUE(fs::exists(joinPath({jre_, "bin", "java.exe"})));

    TempDir::writeAt(zip_, "not an archive");
    auto [unreadable, printedUnreadable] = rebuild();
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().text(),
              "failed to extract JRE: open " + zip_ + ": not a zip archive");
}

TEST(OldRuntimeRemoval, SaysOnTheConsoleWhatItCouldNotRemove) {
    {
        // With no removal started, finishing has nothing to report. This part runs on all
        // platforms, ahead of the skip.
        BackgroundRemoval nothingStarted;
        ::testing::internal::CaptureStdout();
        finishOldRuntimeRemoval(nothingStarted);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    if (platform::kPathSeparator == '\\') {
        GTEST_SKIP() << "the host names a tree that cannot be removed by a NUL byte in it";
    }
    // 3 + 1 + 3 bytes; the length is given because the literal would otherwise be cut at the NUL.
    // The same string, NUL included, is expected in the message.
    const std::string unremovable("old\0jre", 7);
    BackgroundRemoval failing;
    failing.start(unremovable);
    ::testing::internal::CaptureStdout();
    finishOldRuntimeRemoval(failing);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "failed to remove old JRE directory, the next start tries again: remove " +
                  unremovable + ": Invalid argument\n");
}

}  // namespace

}  // namespace velmora
