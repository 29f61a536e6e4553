#include <gtest/gtest.h>

#include <csignal>

#include "platform/platform.h"

namespace velmora {

namespace {

const std::string kProbe = std::string(TEST_PROGRAMS_DIR) + "/console_probe";

// A parent that ignores SIGCHLD passes that on across exec; the system would
// then reap children unseen, and a failed wait must never read as status 0.
TEST(PosixProcess, WaitsForTheChildsStatusWhenSigchldIsIgnored) {
    using Handler = void (*)(int);
    Handler before = std::signal(SIGCHLD, SIG_IGN);
    Result<platform::ChildOutcome> failing =
        platform::runProcess(kProbe, "console_probe", {"exit", "1"}, std::nullopt, {});
    Result<platform::ChildOutcome> fed = platform::runProcess(
        kProbe, "console_probe", {"exit", "3"}, platform::StandardInput{"input", [] {}}, {});
    std::signal(SIGCHLD, before);
    ASSERT_TRUE(failing) << failing.error().text();
    EXPECT_EQ(failing->status, 1U);
    ASSERT_TRUE(fed) << fed.error().text();
    EXPECT_EQ(fed->status, 3U);
}

}  // namespace

}  // namespace velmora
