#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The file in the installation root whose lock lets one program of the
// installation at a time change it or run from it.
inline constexpr const char* kInstallationLockFile = "velmora.lock";

// How long a program waits for the running instance before it gives up.
inline constexpr std::chrono::seconds kInstanceWait{60};

// The installation's lock as this process holds it. The lock itself stays
// known to the process for as long as it is held, so that the fatal stop can
// give it up before it waits for the operator (releaseInstallationLocks).
class InstallationLock {
  public:
    explicit InstallationLock(platform::FileLock lock);
    InstallationLock(InstallationLock&& other) noexcept;
    InstallationLock& operator=(InstallationLock&& other) noexcept;
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;
    ~InstallationLock();

    // Leaves the lock to the end of the process, when the system drops it:
    // until then the process still runs from its executable, in the work of
    // its exit too, and whoever waits for the lock may replace that file.
    void holdUntilExit();

  private:
    void release();

    std::optional<std::list<platform::FileLock>::iterator> held_;
};

// The time a wait for the running instance goes by, and its pause between
// tries: the system's, but for a test that holds a wait to its whole length
// without spending it.
struct WaitClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

WaitClock systemWaitClock();

// Locks the installation whose root is `root`, relative to the working
// directory. While another instance holds it, says so on one console line
// and waits for it up to `patience`; once the lock is taken, the program
// goes on as if it had never waited. The lock lasts as long as the returned
// value, or the process.
Result<InstallationLock> lockInstallation(const std::string& root,
                                          std::chrono::milliseconds patience,
                                          const WaitClock& clock = systemWaitClock());

// Locks the installation only where no other instance holds it, without a
// line or a wait: none while one does.
Result<std::optional<InstallationLock>> tryLockInstallation(const std::string& root);

// Gives up every installation lock this process holds, those held until its
// exit too. A process that stops at an error may wait long for the operator;
// it does nothing more in the installation meanwhile, so nothing it holds
// may keep the next start waiting.
void releaseInstallationLocks();

}  // namespace velmora
