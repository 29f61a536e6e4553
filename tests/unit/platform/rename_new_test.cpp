/*
 * These tests cover a rename that must never replace anything. They move a file and a directory
 * tree to free names, try names already taken, and try a source that does not exist. After each
 * move or refusal the contents on both sides are read back, because the returned status alone
 * would not show lost or half-moved data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

TEST(RenameNew, MovesAFileOrAWholeTreeToAFreeName) {
    ziptest::TempDir dir;
    const std::string tree = dir / "jre";
    ASSERT_TRUE(platform::makeDirs(joinPath({tree, "lib"}), 0755).ok());
    // A read-only file deep in the tree must not hinder the move, as only the top directory
    // changes its name.
    ASSERT_TRUE(platform::writeFile(joinPath({tree, "lib", "ro.txt"}), "ro", 0444).ok());
    const std::string file = ziptest::TempDir::writeAt(dir / "file", "moved");

    Status movedTree = platform::renameNew(tree, dir / "aside");
    ASSERT_TRUE(movedTree.ok()) << movedTree.error().text();
    Status movedFile = platform::renameNew(file, dir / "file2");
    ASSERT_TRUE(movedFile.ok()) << movedFile.error().text();

    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(platform::readFile(joinPath({dir / "aside", "lib", "ro.txt"})).value(), "ro");
    EXPECT_EQ(platform::readFile(dir / "file2").value(), "moved");
}

// Neither a file nor a directory at the new name is replaced, an empty one
// included, and nothing moves.
TEST(RenameNew, RefusesANameThatIsTaken) {
    ziptest::TempDir dir;
    const std::string tree = dir / "jre";
    ASSERT_TRUE(platform::makeDirs(tree, 0755).ok());
    ziptest::TempDir::writeAt(joinPath({tree, "kept.txt"}), "kept");
    // An empty directory is the telling case: a plain POSIX rename would silently replace it with
    // the source directory.
    ASSERT_TRUE(platform::makeDirs(dir / "empty", 0755).ok());
    ziptest::TempDir::writeAt(dir / "file", "file");

    for (const std::string& taken : {dir / "empty", dir / "file"}) {
        Status refused = platform::renameNew(tree, taken);
        ASSERT_FALSE(refused.ok()) << taken;
        // The error names the source and then the target; the system's reason after the colon is
        // left open.
        EXPECT_EQ(refused.error().text().rfind("rename " + tree + " " + taken + ": ", 0), 0U)
            << refused.error().text();
    }
    // Checked after both attempts, so damage done by either one would show.
    EXPECT_EQ(platform::readFile(joinPath({tree, "kept.txt"})).value(), "kept");
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
    EXPECT_EQ(platform::readFile(dir / "file").value(), "file");
}

TEST(RenameNew, FailsOnAMissingSource) {
    ziptest::TempDir dir;
    Status missing = platform::renameNew(dir / "absent", dir / "aside");
    ASSERT_FALSE(missing.ok());
    // Callers can tell a missing source from a taken name by this property, without parsing the
    // text.
    EXPECT_TRUE(missing.error().isNotExist()) << missing.error().text();
}

}  // namespace

}  // namespace velmora
