#pragma once

// Windows backend: riding out the brief holds that other programs (virus
// scanners, the search indexer, backup agents, preview panes) put on files
// just written or about to go. Every file operation of the backend that can
// meet one runs through rideOutHolds.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora::platform::windows {

using Millis = std::chrono::milliseconds;

inline constexpr Millis kPathWaitLimit{10'000};
inline constexpr Millis kStepWaitLimit{30'000};
// A wait longer than this tells the console which path it waits for.
inline constexpr Millis kQuietWait{1'000};

// How one try of an operation ended: ERROR_SUCCESS, or the system's code and
// whether what refused was an entry on its way out (pending deletion, or
// for a folder not yet empty, nothing left in it but such entries) or held
// by another program, rather than missing rights.
struct Attempt {
    DWORD code = ERROR_SUCCESS;
    bool busyEntry = false;
};

// The calling thread's last failure, read at once after the failed call.
Attempt lastFailure();

// Whether `failed` is a hold that goes by itself, so trying again is worth
// it. Plain access denied (a read-only file, missing rights) is none.
bool isPassingHold(const Attempt& failed);

// Whether the entry at `path` is pending deletion: it stands until the last
// handle to it closes, and opening it is refused meanwhile.
bool isDeletePending(const std::wstring& path);

// The time, the pauses and the console line of the waits; units bring their
// own.
struct HoldClock {
    std::function<Millis()> now;
    std::function<void(Millis)> pause;
    std::function<void(std::string_view)> say;
};
const HoldClock& systemHoldClock();

struct HoldOutcome {
    Attempt last;
    Millis waited{0};
};

// Runs `attempt` until it succeeds or fails with anything but a passing hold,
// or until the wait for `path` reaches its 10 s or the step's budget is
// spent; the time waited is taken from that budget.
HoldOutcome rideOutHolds(const std::string& path, const std::function<Attempt()>& attempt,
                         const HoldClock& clock = systemHoldClock());

// The error of `operation` ("remove PATH", "rename FROM TO"), as the system
// words it; for a hold that outlasted the wait, followed by who holds the
// files at `paths` where Windows can say.
Error holdError(const std::string& operation, const HoldOutcome& outcome,
                const std::vector<std::string>& paths);

// The note that holdError adds, given the holders' descriptions.
std::string holdNote(const std::vector<std::string>& holders, Millis waited);

}  // namespace velmora::platform::windows
