#include "startup/installation_lock.h"

#include <thread>
#include <utility>

#include "base/path.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

// Often enough that the waiting program starts soon after the holder ends,
// seldom enough to cost nothing; the system gives no portable way to wait
// for a file lock with a time limit.
constexpr std::chrono::milliseconds kRetryInterval{50};

// Every lock the process holds. Deliberately never destroyed: a lock held
// until exit must outlast the destructors that run as the process ends.
std::list<platform::FileLock>& heldLocks() {
    static auto* held = new std::list<platform::FileLock>();
    return *held;
}

}  // namespace

WaitClock systemWaitClock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }};
}

InstallationLock::InstallationLock(platform::FileLock lock)
    : held_(heldLocks().insert(heldLocks().end(), std::move(lock))) {}

InstallationLock::InstallationLock(InstallationLock&& other) noexcept
    : held_(std::exchange(other.held_, std::nullopt)) {}

InstallationLock& InstallationLock::operator=(InstallationLock&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, std::nullopt);
    }
    return *this;
}

InstallationLock::~InstallationLock() {
    release();
}

void InstallationLock::release() {
    if (held_) {
        heldLocks().erase(*held_);
        held_.reset();
    }
}

void InstallationLock::holdUntilExit() {
    held_.reset();
}

Result<InstallationLock> lockInstallation(const std::string& root,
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
    return InstallationLock(std::move(**lock));
}

Result<std::optional<InstallationLock>> tryLockInstallation(const std::string& root) {
    Result<std::optional<platform::FileLock>> lock =
        platform::tryLockFile(joinPath({root, kInstallationLockFile}));
    if (!lock) {
        return lock.error();
    }
    if (!lock->has_value()) {
        return std::optional<InstallationLock>();
    }
    return std::optional<InstallationLock>(InstallationLock(std::move(**lock)));
}

void releaseInstallationLocks() {
    for (platform::FileLock& lock : heldLocks()) {
        lock.release();
    }
}

}  // namespace velmora
