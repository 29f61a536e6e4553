// Windows backend: riding out brief holds.

#include "platform/windows/held_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/hold_budget.h"
#include "platform/platform.h"
#include "platform/windows/file_holders.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

using windows::Millis;

namespace {

// Pauses double from the first to the longest: 10, 20, 40, 80, 160, 320, then 500 ms each.
constexpr Millis kFirstPause{10};
constexpr Millis kLongestPause{500};
// The cast makes the constant negative, as the function's signed result is, so that the two
// compare equal.
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

using LastNtStatus = LONG(NTAPI*)();

// ntdll.dll is in every process already: looked up, not imported, so the
// executables' imports stay as they are. Windows keeps the status behind the
// last error, which alone tells a deletion pending from missing rights.
LastNtStatus lastNtStatusFunction() {
    // Looked up once; null if either step finds nothing, and lastFailure then reports no pending
    // deletion.
    static const LastNtStatus function = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        FARPROC found = ntdll != nullptr ? ::GetProcAddress(ntdll, "RtlGetLastNtStatus") : nullptr;
        // Through the generic function pointer type, which any other converts to.
        return reinterpret_cast<LastNtStatus>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
}

// Rounds to the nearest second: 1499 ms gives "1 s", 1500 ms gives "2 s".
std::string wholeSeconds(Millis time) {
    return std::to_string((time.count() + 500) / 1000) + " s";
}

}  // namespace

namespace windows {

Attempt lastFailure() {
    // Taken before the lookup below, whose own system calls could overwrite it.
    DWORD code = ::GetLastError();
    LastNtStatus status = lastNtStatusFunction();
    bool pending = status != nullptr && status() == kStatusDeletePending;
    return Attempt{code, pending};
}

bool isPassingHold(const Attempt& failed) {
    switch (failed.code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DELETE_PENDING:
            return true;
        // These two codes also stand for lasting refusals, so busyEntry decides; without it a
        // read-only file would be retried until the limit.
        case ERROR_ACCESS_DENIED:
        case ERROR_DIR_NOT_EMPTY:
            return failed.busyEntry;
        default:
            return false;
    }
}

bool isDeletePending(const std::wstring& path) {
    // Asks for attributes only and shares everything, so an ordinary open file does not refuse it.
    // The flags let it open a folder, and a link itself rather than its target.
    Handle entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (entry.valid()) {
        return false;
    }
    // Other failures, such as a missing file, count as not pending.
    Attempt failed = lastFailure();
    return failed.code == ERROR_DELETE_PENDING ||
           (failed.code == ERROR_ACCESS_DENIED && failed.busyEntry);
}

const HoldClock& systemHoldClock() {
    static const HoldClock clock{
        [] {
            // A steady clock, so that setting the system's time neither stretches nor cuts a wait.
            return std::chrono::duration_cast<Millis>(
                std::chrono::steady_clock::now().time_since_epoch());
        },
        [](Millis pause) { ::Sleep(static_cast<DWORD>(pause.count())); },
        [](std::string_view line) { writeStdout(line); },
    };
    return clock;
}

HoldOutcome rideOutHolds(const std::string& path, const std::function<Attempt()>& attempt,
                         const HoldClock& clock) {
    // The first try comes before any look at the budget, so an operation runs once even when the
    // step has no wait left.
    HoldOutcome outcome{attempt(), Millis{0}};
    if (outcome.last.code == ERROR_SUCCESS || !isPassingHold(outcome.last)) {
        return outcome;
    }
    Millis& budget = heldFileWaits();
    // With 25 s of the step spent, 5 s remain for this path; with 31 s spent the limit is 0, not
    // negative, and the loop ends without a pause.
    const Millis limit = std::min(kPathWaitLimit, std::max(Millis{0}, kStepWaitLimit - budget));
    const Millis start = clock.now();
    Millis pause = kFirstPause;
    bool told = false;
    for (;;) {
        outcome.waited = clock.now() - start;
        if (outcome.waited >= limit) {
            break;
        }
        if (!told && outcome.waited > kQuietWait) {
            clock.say("waiting for " + path + ", held by another program\n");
            told = true;
        }
        // The last pause is cut to what is left, so one more try falls at about the limit: at
        // 9,800 ms of 10,000 it sleeps 200.
        clock.pause(std::min(pause, limit - outcome.waited));
        pause = std::min(pause * 2, kLongestPause);
        outcome.last = attempt();
        if (outcome.last.code == ERROR_SUCCESS || !isPassingHold(outcome.last)) {
            // Measured again, so that the last pause and try are charged to the budget too.
            outcome.waited = clock.now() - start;
            break;
        }
    }
    budget += outcome.waited;
    return outcome;
}

std::string holdNote(const std::vector<std::string>& holders, Millis waited) {
    std::string who = "another program";
    if (!holders.empty()) {
        who = holders.front();
        for (std::size_t i = 1; i < holders.size(); ++i) {
            // Three holders read "A, B and C".
            who += (i + 1 == holders.size() ? " and " : ", ") + holders[i];
        }
    }
    // rideOutHolds gives up on a hold this early only when the step's budget left less than a
    // second, so the note names the budget instead of the short wait.
    if (waited < kQuietWait) {
        return " (held by " + who + ", after this step's " + wholeSeconds(kStepWaitLimit) +
               " of waits for held files)";
    }
    return " (still held by " + who + " after " + wholeSeconds(waited) + ")";
}

Error holdError(const std::string& operation, const HoldOutcome& outcome,
                const std::vector<std::string>& paths) {
    std::string text = operation + ": " + systemMessage(outcome.last.code);
    // Judged by the last try: a hold that turned into another error gets no note, and the holders
    // are not looked up.
    if (isPassingHold(outcome.last)) {
        text += holdNote(fileHolders(paths), outcome.waited);
    }
    return Error(text, kindOf(outcome.last.code));
}

}  // namespace windows

}  // namespace velmora::platform
