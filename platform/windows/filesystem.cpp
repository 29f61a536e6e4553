// Windows backend: the file system, apart from removal and the reading and
// writing of open files.

#include <windows.h>

#include <bit>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/held_files.h"
#include "platform/windows/reading.h"
#include "platform/windows/replacing_rename.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

using windows::pathError;
using windows::widePath;

namespace {

// The attributes of what a link points to, read through an open handle.
Result<DWORD> linkTargetAttributes(const std::string& path) {
    windows::Handle target(::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.valid() || !::GetFileInformationByHandle(target.get(), &info)) {
        return pathError("stat", path, ::GetLastError());
    }
    return info.dwFileAttributes;
}

}  // namespace

Result<FileInfo> statPath(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return pathError("stat", path, ::GetLastError());
    }
    DWORD attributes = data.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Result<DWORD> target = linkTargetAttributes(path);
        if (!target) {
            return target.error();
        }
        attributes = *target;
    }
    return FileInfo{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

Result<FileInfo> statName(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return pathError("stat", path, ::GetLastError());
    }
    const DWORD attributes = data.dwFileAttributes;
    return FileInfo{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

Result<std::string> readFile(const std::string& path) {
    std::string data;
    Status read = windows::readChunks(path, [&](std::string_view chunk) { data += chunk; });
    if (!read.ok()) {
        return read.error();
    }
    return data;
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    std::string pattern = path;
    if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) {
        pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAW found{};
    std::wstring widePattern = widePath(pattern);
    HANDLE opened = INVALID_HANDLE_VALUE;
    windows::HoldOutcome outcome = windows::rideOutHolds(path, [&] {
        opened = ::FindFirstFileW(widePattern.c_str(), &found);
        return opened != INVALID_HANDLE_VALUE ? windows::Attempt{} : windows::lastFailure();
    });
    windows::FindHandle search(opened);
    std::vector<DirEntry> entries;
    if (!search.valid()) {
        // An empty drive root has no "." entry to find.
        if (outcome.last.code == ERROR_FILE_NOT_FOUND && backend::isDirectory(path)) {
            return entries;
        }
        return windows::holdError("open " + path, outcome, {path});
    }
    do {
        std::string name = windows::narrow(found.cFileName);
        if (name == "." || name == "..") {
            continue;
        }
        // A link to a directory is not entered, as on other systems.
        DWORD attributes = found.dwFileAttributes;
        bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        entries.push_back(DirEntry{name, isDir});
    } while (::FindNextFileW(search.get(), &found));
    DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
        return pathError("read", path, code);
    }
    return entries;
}

// NTFS keeps names in its journal, which FlushFileBuffers on any file of the
// volume commits up to that moment; a directory has no flush of its own that
// Windows documents.
Status syncDirectory(const std::string& /*path*/) {
    return {};
}

Status copyAttributes(const std::string& from, const std::string& to) {
    constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    DWORD attributes = ::GetFileAttributesW(widePath(from).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return pathError("stat", from, ::GetLastError());
    }
    attributes &= kCopied;
    if (!::SetFileAttributesW(widePath(to).c_str(),
                              attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL)) {
        return pathError("chmod", to, ::GetLastError());
    }
    return {};
}

// Windows refuses to replace a directory (access denied), as the callers
// need.
Status renameReplace(const std::string& from, const std::string& to, ReadOnlyFile readOnly) {
    std::wstring wideFrom = widePath(from);
    std::wstring wideTo = widePath(to);
    // The mark comes back if the rename fails, so that nothing but the
    // rename's own outcome changes the file.
    const DWORD existing = ::GetFileAttributesW(wideTo.c_str());
    const bool lifted = readOnly == ReadOnlyFile::rewrite && existing != INVALID_FILE_ATTRIBUTES &&
                        (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        (existing & FILE_ATTRIBUTE_READONLY) != 0 &&
                        ::SetFileAttributesW(wideTo.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    windows::HoldOutcome outcome =
        windows::rideOutHolds(from, [&] { return windows::renameReplacingOnce(wideFrom, wideTo); });
    if (outcome.last.code == ERROR_SUCCESS) {
        return {};
    }
    if (lifted) {
        ::SetFileAttributesW(wideTo.c_str(), existing);
    }
    return windows::holdError("rename " + from + " " + to, outcome, {from, to});
}

void OpenFile::close() {
    if (handle_ != kNoHandle) {
        ::CloseHandle(std::bit_cast<HANDLE>(handle_));
        handle_ = kNoHandle;
    }
}

namespace backend {

bool isDirectory(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only the owner-write bit of `perm` has a meaning on Windows, and none for
// directories.
// A name pending deletion is taken again once its holder lets go.
Status makeDir(const std::string& path, unsigned /*perm*/) {
    std::wstring wide = widePath(path);
    windows::HoldOutcome outcome = windows::rideOutHolds(path, [&] {
        return ::CreateDirectoryW(wide.c_str(), nullptr) ? windows::Attempt{}
                                                         : windows::lastFailure();
    });
    DWORD code = outcome.last.code;
    if (code == ERROR_SUCCESS || (code == ERROR_ALREADY_EXISTS && isDirectory(path))) {
        return {};
    }
    return windows::holdError("mkdir " + path, outcome, {path});
}

}  // namespace backend

}  // namespace velmora::platform
