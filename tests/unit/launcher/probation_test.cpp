// The launcher's judgement of a version on probation, on a journal of its
// own: starts cut short count against their budget before the previous
// version is put back, and a failed start puts back only the version that
// was on probation when it began.

#include "launcher/probation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "launcher/upgrade_journal.h"
#include "platform/platform.h"
#include "release/upgrade_journal.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::optional<std::string>>;

// Gives each test a root of its own with one installed file and a pending task file. Tests compare
// whole trees taken before and after a step, so a leftover or missing file shows as well as a
// wrong one.
class ProbationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(at("app"));
        ziptest::TempDir::writeAt(at("app/a.txt"), "old a");
        ziptest::TempDir::writeAt(at("version-task.txt"), binding_.taskContent);
    }

    std::string at(const std::string& relative) const { return joinPath({root_, relative}); }

    // Everything but `version`, the task file included.
    Tree installed() const {
        // A directory is kept with no value, so an empty one left behind also makes two trees
        // differ.
        Tree found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string relative = fs::relative(entry.path(), root_).generic_string();
            // The slash matters: version-task.txt also starts with "version" but has to stay in
            // the tree.
            if (relative != "version" && !relative.starts_with("version/")) {
                found[relative] = entry.is_directory()
                                      ? std::nullopt
                                      : std::optional(*platform::readFile(entry.path().string()));
            }
        }
        return found;
    }

    // The package of `binding_` applied over a.txt and a new b.txt, its
    // task file gone: on probation with no start counted.
    void applyPackage() const {
        // The order is that of a real upgrade: `begin` moves the old a.txt aside before the new
        // one is written, and b.txt, which did not exist, is noted as created so that a put-back
        // removes it. A failed assertion leaves only this helper, not the test that called it.
        UpgradeJournal journal(root_);
        ASSERT_TRUE(journal
                        .begin(binding_, {{"app/a.txt", at("app/a.txt"), false},
                                          {"app/b.txt", at("app/b.txt"), false}})
                        .ok());
        ziptest::TempDir::writeAt(at("app/a.txt"), "new a");
        ziptest::TempDir::writeAt(at("app/b.txt"), "new b");
        ASSERT_TRUE(journal.markApplied().ok());
        ASSERT_TRUE(platform::removeFile(at("version-task.txt")).ok());
    }

    ziptest::TempDir dir_;
    // Initialised from `dir_`, which therefore has to be declared first.
    const std::string root_ = cleanPath(dir_ / "root");
    const JournalBinding binding_{"u.zip", platform::sha256Bytes("package")};
};

TEST_F(ProbationTest, StartsCutShortCountAgainstTheirBudgetThenThePreviousVersionIsPutBack) {
    const Tree before = installed();
    applyPackage();
    const Tree applied = installed();
    // Nothing marks the version proven or failed between the calls, which is what a start cut
    // short looks like. Were the budget 3, calls 1 to 3 would go ahead and the fourth would put
    // back.
    for (std::uint32_t start = 1; start <= kCutShortStartBudget; ++start) {
        Result<StartingVersion> starting = beginStart(root_);
        ASSERT_TRUE(starting) << starting.error().text();
        EXPECT_EQ(*starting, StartingVersion(binding_)) << "start " << start;
        // The count is already on the disk when `beginStart` returns, so a start killed right
        // after it still counts.
        EXPECT_EQ(readJournal(root_).starts, start);
        EXPECT_EQ(installed(), applied) << "start " << start;
    }
    Result<StartingVersion> starting = beginStart(root_);
    ASSERT_TRUE(starting) << starting.error().text();
    // An empty value means that the version now starting is not on probation.
    EXPECT_EQ(*starting, StartingVersion());
    EXPECT_EQ(readJournal(root_).state, JournalState::putBack);
    // This covers the old a.txt, the absence of b.txt and the task file, which is written again.
    EXPECT_EQ(installed(), before);
}

TEST_F(ProbationTest, AFailedStartPutsBackOnlyTheVersionOnProbationWhenItBegan) {
    const Tree before = installed();
    applyPackage();
    const Tree applied = installed();
    const Error failure("exit status 2");
    const JournalBinding another{"next.zip", platform::sha256Bytes("the next package")};
    // `another` is not the version the journal is bound to, so nothing moves and the start's own
    // error comes back unchanged.
    Status kept = putBackAfterFailedStart(root_, another, failure);
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error().text(), "exit status 2");
    EXPECT_EQ(readJournal(root_).state, JournalState::applied);
    EXPECT_EQ(installed(), applied);

    // The same failure with the journal's own binding does put back, and success reports that. No
    // start was counted before, so the budget plays no part.
    Status putBack = putBackAfterFailedStart(root_, binding_, failure);
    ASSERT_TRUE(putBack.ok()) << putBack.error().text();
    EXPECT_EQ(readJournal(root_).state, JournalState::putBack);
    EXPECT_EQ(installed(), before);
}

TEST_F(ProbationTest, AProvenVersionIsNotOnProbationAndKeepsNothingAside) {
    applyPackage();
    const Tree applied = installed();
    ASSERT_TRUE(markProven(root_).ok());
    Result<StartingVersion> starting = beginStart(root_);
    ASSERT_TRUE(starting) << starting.error().text();
    EXPECT_EQ(*starting, StartingVersion());
    // The journal is gone once this start has begun, and the old files with it.
    EXPECT_EQ(readJournal(root_).state, JournalState::none);
    EXPECT_EQ(installed(), applied);
    // Even the binding that was applied is refused now, as there is nothing left to put back.
    Status failed = putBackAfterFailedStart(root_, binding_, Error("exit status 2"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(installed(), applied);
}

}  // namespace

}  // namespace velmora
