#include "startup/installation_lock.h"

#include <thread>

#include "base/path.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

// Often enough that the waiting program starts soon after the holder ends,
// seldom enough to cost nothing; the system gives no portable way to wait
// for a file lock with a time limit.
constexpr std::chrono::milliseconds kRetryInterval{50};

}  // namespace

WaitClock systemWaitClock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }};
}

Result<platform::FileLock> lockInstallation(const std::string& root,
                                            std::chrono::milliseconds patience,
                                            const WaitClock& clock) {
    const std::string path = joinPath({root, kInstallationLockFile});
    Result<std::optional<platform::FileLock>> lock = platform::tryLockFile(path);
    if (lock && !lock->has_value()) {
        consoleLine("waiting for the running instance of this installation to end");
        const auto deadline = clock.now() + patience;
        while (lock && !lock->has_value() && clock.now() < deadline) {
            clock.pause(kRetryInterval);
            lock = platform::tryLockFile(path);
        }
    }
    if (!lock) {
        return lock.error();
    }
    if (!lock->has_value()) {
        return Error("another instance of this installation is still running");
    }
    return std::move(**lock);
}

}  // namespace velmora
