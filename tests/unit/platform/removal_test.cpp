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

TEST(RemoveAll, APlainFileGoesAsItIs) {
    ziptest::TempDir dir;
    const std::string file = ziptest::TempDir::writeAt(dir / "jre", "a file named jre");
    EXPECT_TRUE(platform::removeAll(file).ok());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace

}  // namespace velmora
