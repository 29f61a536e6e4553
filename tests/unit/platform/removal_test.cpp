#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// As deep as a path of the system's may reach here, and wide on the way, with
// read-only files and directories among them.
TEST(RemoveAll, RemovesADeepTreeWithReadOnlyEntries) {
    ziptest::TempDir dir;
    const std::string root = dir / "tree";
    std::string deepest = root;
    for (int level = 0; level < 1000; ++level) {
        deepest = joinPath({deepest, "d"});
    }
    ASSERT_TRUE(platform::makeDirs(deepest, 0755).ok());
    ASSERT_TRUE(platform::writeFile(joinPath({deepest, "ro.txt"}), "x", 0444).ok());
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_TRUE(platform::writeFile(joinPath({root, "d", name}), "x", 0644).ok());
    }
    fs::permissions(joinPath({root, "d", "d"}), fs::perms::owner_read | fs::perms::owner_exec);

    Status removed = platform::removeAll(root);
    EXPECT_TRUE(removed.ok()) << removed.error().text();
    EXPECT_FALSE(fs::exists(root));
    Result<std::vector<platform::DirEntry>> left = platform::listDir(dir.path());
    ASSERT_TRUE(left) << left.error().text();
    EXPECT_TRUE(left->empty()) << left->front().name << " is left";
    EXPECT_TRUE(platform::removeAll(root).ok());
}

// A removal that nobody waited for when it began is told at each entry
// that somebody does now, while most of the tree may still stand.
TEST(RemoveAll, RunsItsHookBeforeEachEntryWhileItStands) {
    ziptest::TempDir dir;
    const std::string root = dir / "tree";
    ASSERT_TRUE(platform::makeDirs(joinPath({root, "lib", "sub"}), 0755).ok());
    for (const char* name : {"a.txt", "lib/b.txt", "lib/sub/c.txt"}) {
        ASSERT_TRUE(platform::writeFile(joinPath({root, name}), "x", 0644).ok());
    }
    int calls = 0;
    bool standingAtFirst = false;
    Status removed = platform::removeAll(root, [&] {
        standingAtFirst =
            standingAtFirst || (calls == 0 && fs::exists(joinPath({root, "lib", "sub", "c.txt"})));
        ++calls;
    });
    EXPECT_TRUE(removed.ok()) << removed.error().text();
    EXPECT_EQ(calls, 5) << "three files and two folders below the root";
    EXPECT_TRUE(standingAtFirst);
    EXPECT_FALSE(fs::exists(root));
}

TEST(RemoveAll, APlainFileGoesAsItIs) {
    ziptest::TempDir dir;
    const std::string file = ziptest::TempDir::writeAt(dir / "jre", "a file named jre");
    EXPECT_TRUE(platform::removeAll(file).ok());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace

}  // namespace velmora
