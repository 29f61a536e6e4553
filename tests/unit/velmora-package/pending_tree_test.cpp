#include "velmora-package/pending_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

using ziptest::directoryEntry;
using ziptest::fileEntry;
using ziptest::TempDir;
using ziptest::TestEntry;

// A package on the disk, judged for an installation at a root of either
// system's style, whatever the host.
class PendingPackage {
  public:
    PendingPackage(const std::vector<TestEntry>& entries, PathStyle style)
        : at_{.root = "inst",
              .absolute = style.driveLetters ? "C:\\inst" : "/inst",
              .style = style,
              .recovered = {}} {
        Result<ZipArchive> archive =
            ZipArchive::open(dir_.write("u.zip", ziptest::zipBytes(entries)));
        if (!archive) {
            ADD_FAILURE() << archive.error().text();
            return;
        }
        pending_.package = std::move(*archive);
        tree_.emplace(pending_, at_);
    }

    const PendingTree& tree() const { return *tree_; }

  private:
    TempDir dir_;
    VerifiedRoot at_;
    PendingUpgrade pending_;
    std::optional<PendingTree> tree_;
};

struct DirectoryCase {
    const char* what;
    std::vector<TestEntry> entries;
    PathStyle style;
    bool plugin;
    bool upgrade;
};

// A directory is made by its own entry or by any entry below it; a name that
// merely begins with the directory's name, without a separator after it,
// makes another one.
TEST(PendingTree, MakesADirectoryOnlyForEntriesAtOrBelowIt) {
    const std::vector<DirectoryCase> cases = {
        {"the directory's own entry", {directoryEntry("plugin/")}, kPosixStyle, true, false},
        {"a file below both", {fileEntry("plugin/upgrade/a.jar")}, kPosixStyle, true, true},
        {"a directory below", {directoryEntry("plugin/upgrade/")}, kPosixStyle, true, true},
        {"another case on a system that ignores it",
         {fileEntry("Plugin/UPGRADE/a.jar")},
         kWindowsStyle,
         true,
         true},
        {"another case on a system that keeps it",
         {fileEntry("Plugin/UPGRADE/a.jar")},
         kPosixStyle,
         false,
         false},
        {"a file named like the directory", {fileEntry("plugin")}, kPosixStyle, false, false},
        {"names that begin with the directory's",
         {fileEntry("plugins/a.jar"), fileEntry("plugin.jar"), directoryEntry("plugin-old/"),
          fileEntry("plugin/upgrades/b.jar"), fileEntry("plugin/upgrade.jar")},
         kPosixStyle,
         true,
         false},
        {"a name that begins with it on a system that ignores case",
         {fileEntry("PLUGINS/a.jar")},
         kWindowsStyle,
         false,
         false},
    };
    for (const DirectoryCase& c : cases) {
        const PendingPackage package(c.entries, c.style);
        EXPECT_EQ(package.tree().makesDirectory("plugin"), c.plugin) << c.what;
        EXPECT_EQ(package.tree().makesDirectory("plugin/upgrade"), c.upgrade) << c.what;
    }
}

TEST(PendingTree, ListsOnlyTheFilesDirectlyInADirectory) {
    const PendingPackage package(
        {fileEntry("plugin/upgrade/a.jar"), fileEntry("plugin/upgrade/sub/b.jar"),
         fileEntry("plugin/upgrades/c.jar"), fileEntry("plugin/upgrade.jar"),
         directoryEntry("plugin/upgrade/d.jar/")},
        kPosixStyle);
    EXPECT_EQ(package.tree().filesIn("plugin/upgrade"), std::vector<std::string>{"a.jar"});
}

TEST(PendingTree, WithoutAPackageHoldsNothing) {
    const VerifiedRoot at{
        .root = "inst", .absolute = "/inst", .style = kPosixStyle, .recovered = {}};
    const PendingUpgrade none;
    const PendingTree tree(none, at);
    EXPECT_FALSE(tree.makesDirectory("plugin"));
    EXPECT_TRUE(tree.filesIn("plugin/upgrade").empty());
}

}  // namespace

}  // namespace velmora
