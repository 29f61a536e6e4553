// Windows backend: files opened for writing.

#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/platform.h"
#include "platform/windows/held_files.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

constexpr unsigned kOwnerWrite = 0200;
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE asHandle(NativeHandle handle) {
    return std::bit_cast<HANDLE>(handle);
}

}  // namespace

Status OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
        if (!::WriteFile(asHandle(handle()), p, chunk, &written, nullptr)) {
            return windows::pathError("write", path(), ::GetLastError());
        }
        p += written;
        size -= written;
    }
    return {};
}

// Windows has no way to start a file's write-back without waiting for it.
void OutputFile::startSync() {}

// Documented to bring the file's data and its metadata to the disk; NTFS
// does so by committing its journal, which holds the names made before too.
Status OutputFile::sync() {
    if (!::FlushFileBuffers(asHandle(handle()))) {
        return windows::pathError("sync", path(), ::GetLastError());
    }
    return {};
}

namespace {

// An existing file is truncated in place, so it keeps its attributes; it is
// created only when absent, so the read-only mark of `perm` applies to new
// files alone.
windows::Attempt openOrCreateOnce(const std::wstring& wide, DWORD attributes, HANDLE& opened) {
    // Twice at most: a file that appears between the two calls is then
    // truncated after all.
    for (int attempt = 0;; ++attempt) {
        opened = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kSharing, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            return {};
        }
        windows::Attempt failed = windows::lastFailure();
        if (failed.code != ERROR_FILE_NOT_FOUND) {
            return failed;
        }
        opened = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kSharing, nullptr, CREATE_NEW,
                               attributes, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            return {};
        }
        failed = windows::lastFailure();
        if (failed.code != ERROR_FILE_EXISTS || attempt != 0) {
            return failed;
        }
    }
}

Result<OutputFile> openOrCreate(const std::wstring& wide, const std::string& path, unsigned perm) {
    DWORD attributes = (perm & kOwnerWrite) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    HANDLE file = INVALID_HANDLE_VALUE;
    windows::HoldOutcome outcome =
        windows::rideOutHolds(path, [&] { return openOrCreateOnce(wide, attributes, file); });
    if (outcome.last.code != ERROR_SUCCESS) {
        return windows::holdError("open " + path, outcome, {path});
    }
    return OutputFile(std::bit_cast<NativeHandle>(file), path);
}

// The mark is lifted for the opening only and given back before a byte is
// written: an open handle keeps its right to write, and a run cut short
// leaves the mark where a whole run leaves it. A file that another program
// holds without sharing still refuses the opening.
Result<OutputFile> rewriteReadOnly(const std::wstring& wide, const std::string& path,
                                   DWORD existing, unsigned perm) {
    DWORD writable = existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!::SetFileAttributesW(wide.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) {
        return windows::pathError("open", path, ::GetLastError());
    }
    Result<OutputFile> file = openOrCreate(wide, path, perm);
    ::SetFileAttributesW(wide.c_str(), existing);
    return file;
}

}  // namespace

Result<OutputFile> createOutputFile(const std::string& path, unsigned perm, ReadOnlyFile readOnly) {
    std::wstring wide = windows::widePath(path);
    // Checked here too: Wine running as root would let the write through.
    DWORD existing = ::GetFileAttributesW(wide.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (existing & FILE_ATTRIBUTE_READONLY) != 0) {
        if (readOnly == ReadOnlyFile::refuse) {
            return windows::pathError("open", path, ERROR_ACCESS_DENIED);
        }
        return rewriteReadOnly(wide, path, existing, perm);
    }
    return openOrCreate(wide, path, perm);
}

}  // namespace velmora::platform
