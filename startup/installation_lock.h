#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The file in the installation root whose lock lets one program of the
// installation at a time change it or run from it.
inline constexpr const char* kInstallationLockFile = "velmora.lock";

// How long a program waits for the running instance before it gives up.
inline constexpr std::chrono::seconds kInstanceWait{60};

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
Result<platform::FileLock> lockInstallation(const std::string& root,
                                            std::chrono::milliseconds patience,
                                            const WaitClock& clock = systemWaitClock());

}  // namespace velmora
