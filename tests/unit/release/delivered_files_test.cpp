/*
 * Builds small packages in memory and checks which config.yaml content DeliveredFiles holds once
 * the extraction check has read them. Each case goes through settingsDelivered, which zips the
 * entries, opens the archive, lets checkExtraction feed the pieces and then takes the bytes. The
 * table varies the order, spelling, letter case and kind of the entries together with the path
 * style.
 */
#include "release/delivered_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "release/next_version.h"
#include "tests/support/zip_builder.h"
#include "zip/extraction_check.h"
#include "zip/name_clash.h"

namespace velmora {

namespace {

using ziptest::directoryEntry;
using ziptest::fileEntry;
using ziptest::TestEntry;

// What the package check's reading leaves as the settings the package
// brings, for an installation at a root of either system's style.
std::optional<std::string> settingsDelivered(const std::vector<TestEntry>& entries,
                                             PathStyle style) {
    const std::string bytes = ziptest::zipBytes(entries);
    Result<ZipArchive> package = ZipArchive::open(bytes, "package.zip");
    // The helper returns a value, so an ASSERT cannot be used here. ADD_FAILURE also keeps a
    // broken setup from passing in the cases that expect nullopt.
    if (!package) {
        ADD_FAILURE() << package.error().text();
        return std::nullopt;
    }
    // The root has to be written in the same style the paths are judged by, with a drive letter
    // where the style has them.
    const std::string root = style.driveLetters ? "C:\\inst" : "/inst";
    DeliveredFiles delivered(*package, root, style, "bin/velmora");
    // The pieces are filled while the check reads the entries, so the bytes can be taken only
    // after this call.
    Status checked = checkExtraction(*package, root, style, {}, emptyTree, delivered.pieces());
    if (!checked.ok()) {
        ADD_FAILURE() << checked.error().text();
        return std::nullopt;
    }
    return delivered.takeBytes(kSettingsName);
}

struct FileCase {
    const char* what;
    std::vector<TestEntry> entries;
    PathStyle style;
    // Empty when the package brings no file of that name, which is different from bringing an
    // empty file.
    std::optional<std::string> expected;
};

// The extraction writes the entries in their order, so each name holds what
// the last entry landing on it brings, however that entry spells the name.
TEST(DeliveredFiles, TakesForANameWhatTheLastEntryLandingOnItBrings) {
    // With "first", "second" and "last" on one name the result is "last". In the case that expects
    // "mine", CONFIG.yaml comes later but is another file there, so the earlier entry stands.
    const std::vector<FileCase> cases = {
        {"one entry", {fileEntry("config.yaml", "only")}, kPosixStyle, "only"},
        {"two of one spelling",
         {fileEntry("config.yaml", "first"), fileEntry("config.yaml", "last")},
         kPosixStyle,
         "last"},
        {"three, others between",
         {fileEntry("config.yaml", "first"), fileEntry("app/a.txt"),
          fileEntry("config.yaml", "second"), fileEntry("lib/b.txt"),
          fileEntry("config.yaml", "last")},
         kPosixStyle,
         "last"},
        {"a spelling that cleans to the name",
         {fileEntry("config.yaml", "first"), fileEntry("app/../config.yaml", "last")},
         kPosixStyle,
         "last"},
        {"another case on a system that ignores it",
         {fileEntry("config.yaml", "first"), fileEntry("CONFIG.yaml", "last")},
         kWindowsStyle,
         "last"},
        {"another case on a system that keeps it",
         {fileEntry("config.yaml", "mine"), fileEntry("CONFIG.yaml", "another file")},
         kPosixStyle,
         "mine"},
        {"only a directory of that name",
         {directoryEntry("config.yaml/")},
         kPosixStyle,
         std::nullopt},
        {"only below a directory of that name",
         {fileEntry("config.yaml/inner.yaml")},
         kPosixStyle,
         std::nullopt},
        {"a longer name", {fileEntry("config.yaml.bak")}, kPosixStyle, std::nullopt},
    };
    for (const FileCase& c : cases) {
        EXPECT_EQ(settingsDelivered(c.entries, c.style), c.expected) << c.what;
    }
}

}  // namespace

}  // namespace velmora
