// Taking the installation's lock: at once when free, after a wait while
// another instance holds it, and an error when the wait runs out.

#include "startup/installation_lock.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/path.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;
using ziptest::TempDir;

platform::FileLock holdInstallation(const std::string& root) {
    Result<std::optional<platform::FileLock>> lock =
        platform::tryLockFile(joinPath({root, kInstallationLockFile}));
    EXPECT_TRUE(lock && lock->has_value());
    return lock && lock->has_value() ? std::move(**lock)
                                     : platform::FileLock(platform::OpenFile::kNoHandle);
}

TEST(InstallationLock, IsTakenInTheRootAndHeldByItsValue) {
    TempDir root;
    {
        Result<InstallationLock> lock = lockInstallation(root.path(), 0ms);
        ASSERT_TRUE(lock) << lock.error().text();
        EXPECT_TRUE(platform::statPath(root / kInstallationLockFile));
        Result<InstallationLock> second = lockInstallation(root.path(), 0ms);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().text(), "another instance of this installation is still running");
    }
    EXPECT_TRUE(lockInstallation(root.path(), 0ms));
}

TEST(InstallationLock, WaitsForTheRunningInstance) {
    TempDir root;
    platform::FileLock running = holdInstallation(root.path());
    std::thread ending([&running] {
        std::this_thread::sleep_for(200ms);
        running.release();
    });
    Result<InstallationLock> lock = lockInstallation(root.path(), 60s);
    ending.join();
    EXPECT_TRUE(lock) << lock.error().text();
}

TEST(InstallationLock, GivesUpWhenTheWaitRunsOut) {
    TempDir root;
    platform::FileLock running = holdInstallation(root.path());
    Result<InstallationLock> lock = lockInstallation(root.path(), 100ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().text(), "another instance of this installation is still running");
}

// What the fatal stop does before it waits for the operator.
TEST(InstallationLock, AllHeldLocksGoAtOnceThoseHeldUntilExitToo) {
    TempDir scoped;
    TempDir untilExit;
    Result<InstallationLock> held = lockInstallation(scoped.path(), 0ms);
    ASSERT_TRUE(held) << held.error().text();
    Result<InstallationLock> kept = lockInstallation(untilExit.path(), 0ms);
    ASSERT_TRUE(kept) << kept.error().text();
    kept->holdUntilExit();
    releaseInstallationLocks();
    EXPECT_TRUE(lockInstallation(scoped.path(), 0ms));
    EXPECT_TRUE(lockInstallation(untilExit.path(), 0ms));
}

// A clock that moves only as the wait pauses, so that a wait of any length
// takes no time; the running instance ends once `holdFor` has gone by.
struct HeldFor {
    std::chrono::milliseconds holdFor;
    platform::FileLock& running;
    std::chrono::steady_clock::time_point time{};

    WaitClock clock() {
        return {[this] { return time; },
                [this](std::chrono::milliseconds interval) {
                    time += interval;
                    if (time.time_since_epoch() >= holdFor) {
                        running.release();
                    }
                }};
    }
};

// The programs wait a minute for the running instance, however the wait is
// cut into tries.
TEST(InstallationLock, WaitsAMinuteForTheRunningInstanceAndNoLonger) {
    const struct {
        std::chrono::milliseconds holdFor;
        bool taken;
    } cases[] = {{1s, true}, {59s, true}, {59'950ms, true}, {60'050ms, false}, {10min, false}};
    for (const auto& c : cases) {
        TempDir root;
        platform::FileLock running = holdInstallation(root.path());
        HeldFor held{c.holdFor, running};
        Result<InstallationLock> lock = lockInstallation(root.path(), kInstanceWait, held.clock());
        EXPECT_EQ(static_cast<bool>(lock), c.taken) << c.holdFor.count() << " ms";
        EXPECT_LE(held.time.time_since_epoch(), 61s) << c.holdFor.count() << " ms";
    }
}

}  // namespace

}  // namespace velmora
