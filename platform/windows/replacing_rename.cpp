// Windows backend: renames that replace their target.

#include "platform/windows/replacing_rename.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/windows/handle.h"

namespace velmora::platform::windows {

namespace {

// Missing from the headers for the Windows version the build declares.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Cleared at the first refusal of the system or its file system, after which
// every rename takes the classic way.
std::atomic<bool> posixRename{true};

bool refusesPosixRename(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED;
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The rename's record: its flags, and the target's whole name after the
// fixed part, ended by a NUL that its length leaves out.
std::vector<std::byte> renameRecord(const std::wstring& to) {
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    const std::size_t nameAt = offsetof(FILE_RENAME_INFO, FileName);
    std::vector<std::byte> record(
        std::max(sizeof(FILE_RENAME_INFO), nameAt + nameBytes + sizeof(wchar_t)));
    FILE_RENAME_INFO info{};
    info.Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info.RootDirectory = nullptr;
    info.FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(record.data(), &info, nameAt);
    std::memcpy(record.data() + nameAt, to.data(), nameBytes);
    return record;
}

// Renamed with POSIX semantics, a target that a scanner holds with delete
// sharing is replaced at once: its name goes to the new file, and the
// holder keeps reading the old one. An empty result asks for the classic
// way.
std::optional<Attempt> renamePosix(const std::wstring& from, const std::wstring& to) {
    // Only an absolute name can be handed over as it is.
    if (!startsWith(to, L"\\\\?\\")) {
        return std::nullopt;
    }
    Handle source(::CreateFileW(
        from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr));
    if (!source.valid()) {
        return lastFailure();
    }
    std::vector<std::byte> record = renameRecord(to);
    if (::SetFileInformationByHandle(source.get(), kRenameInfoEx, record.data(),
                                     static_cast<DWORD>(record.size()))) {
        return Attempt{};
    }
    Attempt failed = lastFailure();
    if (refusesPosixRename(failed.code)) {
        posixRename = false;
        return std::nullopt;
    }
    // What the system refuses to rename so as a directory goes the classic
    // way.
    if (failed.code == ERROR_DIRECTORY) {
        return std::nullopt;
    }
    return failed;
}

Attempt renameClassic(const std::wstring& from, const std::wstring& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return {};
    }
    return lastFailure();
}

// Windows refuses to replace a file that a program holds open with a plain
// access denied, delete sharing or not. Such a holder refuses an exclusive
// open too, and tells itself so; a read-only file or a directory at the
// target, or missing rights, do not.
bool targetHeld(const std::wstring& to) {
    Handle target(::CreateFileW(to.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !target.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

Attempt renameReplacingOnce(const std::wstring& from, const std::wstring& to) {
    std::optional<Attempt> done;
    if (posixRename) {
        done = renamePosix(from, to);
    }
    Attempt outcome = done ? *done : renameClassic(from, to);
    if (outcome.code == ERROR_ACCESS_DENIED && !outcome.busyEntry) {
        outcome.busyEntry = targetHeld(to);
    }
    return outcome;
}

}  // namespace velmora::platform::windows
