// A child's wait with a milestone, on both backends: reached while the child
// still runs, and the wait then goes on to the child's own end; never reached
// by a child that ends first.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/path.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;

std::string probe() {
    return joinPath({dirPath(*platform::executablePath()), "..", "test-programs",
                     "console_probe" + std::string(nativePathStyle().executableSuffix)});
}

// The child can end only once the milestone has let it: so the milestone
// must be reached while it runs, and the wait must outlast it.
TEST(ChildMilestone, IsReachedWhileTheChildRunsAndTheWaitGoesOnToItsEnd) {
    ziptest::TempDir dir;
    const std::string release = dir / "release";
    int reached = 0;
    platform::Milestone milestone{20ms, [&] {
                                      ++reached;
                                      ziptest::TempDir::writeAt(release, "");
                                  }};
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(probe(), "console_probe", {"await", release, "exit", "5"},
                             std::nullopt, {}, platform::ChildLifetime::independent, milestone);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->status, 5U);
    EXPECT_EQ(reached, 1);
}

TEST(ChildMilestone, IsNeverReachedByAChildThatEndsFirst) {
    for (std::uint32_t status : {0U, 3U}) {
        bool reached = false;
        platform::Milestone milestone{1h, [&] { reached = true; }};
        Result<platform::ChildOutcome> outcome =
            platform::runProcess(probe(), "console_probe", {"exit", std::to_string(status)},
                                 platform::StandardInput{"input", {}}, {},
                                 platform::ChildLifetime::boundToParent, milestone);
        ASSERT_TRUE(outcome) << outcome.error().text();
        EXPECT_EQ(outcome->status, status);
        EXPECT_FALSE(reached);
    }
}

}  // namespace

}  // namespace velmora
