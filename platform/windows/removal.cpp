// Windows backend: removing single entries.

#include <windows.h>

#include <atomic>
#include <set>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/held_files.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

using windows::Attempt;
using windows::lastFailure;

// Missing from the headers for the Windows version the build declares.
constexpr DWORD kIgnoreReadOnly = 0x00000010;
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Cleared at the first refusal of the system or its file system, after which
// every removal takes the classic way.
std::atomic<bool> posixDeletion{true};

bool refusesPosixDeletion(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
}

// Entries this thread removed the classic way: such a name stands until the
// last handle to it closes, so one that still stands is known to be pending
// deletion without asking the system. Kept until their folder goes.
thread_local std::set<std::wstring> removedHere;

void noteRemoved(const std::wstring& wide, bool folder) {
    if (folder) {
        std::wstring below = wide + L"\\";
        auto first = removedHere.lower_bound(below);
        auto last = first;
        while (last != removedHere.end() && last->starts_with(below)) {
            ++last;
        }
        removedHere.erase(first, last);
    }
    removedHere.insert(wide);
}

bool goesByItself(const std::wstring& entry) {
    return removedHere.contains(entry) || windows::isDeletePending(entry);
}

// A folder that is not empty only for entries pending deletion empties
// itself as their holders let go.
Attempt withPendingEntries(Attempt failed, const std::wstring& folder) {
    if (failed.code != ERROR_DIR_NOT_EMPTY) {
        return failed;
    }
    WIN32_FIND_DATAW found{};
    windows::FindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search.valid()) {
        return failed;
    }
    do {
        std::wstring_view name(found.cFileName);
        if (name != L"." && name != L".." && !goesByItself(folder + L"\\" + found.cFileName)) {
            return failed;
        }
    } while (::FindNextFileW(search.get(), &found));
    return Attempt{failed.code, true};
}

// Deleted with POSIX semantics, the name goes at once even while a scanner
// holds the file with delete sharing, and a read-only mark is no obstacle.
// An empty result asks for the classic way.
std::optional<Attempt> removePosix(const std::wstring& wide, bool folder) {
    DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    windows::Handle entry(::CreateFileW(wide.c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, flags, nullptr));
    if (!entry.valid()) {
        return lastFailure();
    }
    FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE |
                                         FILE_DISPOSITION_FLAG_POSIX_SEMANTICS | kIgnoreReadOnly};
    if (::SetFileInformationByHandle(entry.get(), kDispositionInfoEx, &disposition,
                                     sizeof disposition)) {
        return Attempt{};
    }
    Attempt failed = lastFailure();
    if (refusesPosixDeletion(failed.code)) {
        posixDeletion = false;
        return std::nullopt;
    }
    return failed;
}

using Remover = BOOL(WINAPI*)(LPCWSTR);

// Windows refuses the classic deletion of an entry marked read-only, and the
// system removes such entries on purpose (runtime trees, task files): so a
// refusal on a read-only entry clears the mark and tries once more, putting
// the mark back if that fails too.
Attempt removeClassic(const std::wstring& wide, Remover remove) {
    if (remove(wide.c_str())) {
        return {};
    }
    Attempt failed = lastFailure();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (failed.code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (remove(wide.c_str())) {
            return {};
        }
        failed = lastFailure();
        ::SetFileAttributesW(wide.c_str(), attributes);
    }
    return failed;
}

Attempt removeOnce(const std::wstring& wide, bool folder) {
    if (posixDeletion) {
        if (std::optional<Attempt> done = removePosix(wide, folder)) {
            return folder ? withPendingEntries(*done, wide) : *done;
        }
    }
    Attempt done = removeClassic(wide, folder ? ::RemoveDirectoryW : ::DeleteFileW);
    if (done.code == ERROR_SUCCESS) {
        noteRemoved(wide, folder);
    }
    return folder ? withPendingEntries(done, wide) : done;
}

Status removeWithRetries(const std::string& path, bool folder) {
    std::wstring wide = windows::widePath(path);
    windows::HoldOutcome outcome =
        windows::rideOutHolds(path, [&] { return removeOnce(wide, folder); });
    if (outcome.last.code == ERROR_SUCCESS) {
        return {};
    }
    return windows::holdError("remove " + path, outcome, {path});
}

}  // namespace

Status removeFile(const std::string& path) {
    return removeWithRetries(path, false);
}

namespace backend {

Result<RemovalKind> removalKind(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Attempt failed = lastFailure();
        // An entry pending deletion goes by itself; its folder waits for it.
        if (windows::kindOf(failed.code) == Error::Kind::notExist ||
            windows::isDeletePending(wide)) {
            return RemovalKind::absent;
        }
        return windows::pathError("remove", path, failed.code);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return RemovalKind::file;
    }
    // A link to a directory goes as the link, without its target's entries.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? RemovalKind::directoryLink
                                                            : RemovalKind::directory;
}

Status removeEntry(const std::string& path, RemovalKind kind) {
    return removeWithRetries(path, kind != RemovalKind::file);
}

// Read-only directories are dealt with when they are removed.
void makeRemovable(const std::string& /*path*/) {}

}  // namespace backend

}  // namespace velmora::platform
