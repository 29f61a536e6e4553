// Windows backend: a file lock, LockFileEx on a handle that no child inherits.

#include <windows.h>

#include <bit>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

// The locked byte lies far beyond any data the file will ever hold, so that
// writing the file, or cutting it short, never meets the lock: a version
// package may carry a file of this name and be extracted while the lock is
// held.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;
constexpr DWORD kLockLength = 1;

// Others may read and write the file while it is locked, as the extraction
// of a package does, but not delete or rename it: a held lock file cannot
// be replaced by a new one that a second instance would then lock as well.
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE asHandle(NativeHandle handle) {
    return std::bit_cast<HANDLE>(handle);
}

OVERLAPPED lockRange() {
    OVERLAPPED range{};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    return range;
}

}  // namespace

// Unlocked before the handle closes: the system drops a closed handle's
// locks only in its own time, and the next holder should not wait for that.
void FileLock::release() {
    if (handle_ != OpenFile::kNoHandle) {
        OVERLAPPED range = lockRange();
        ::UnlockFileEx(asHandle(handle_), 0, kLockLength, 0, &range);
        ::CloseHandle(asHandle(handle_));
        handle_ = OpenFile::kNoHandle;
    }
}

Result<std::optional<FileLock>> tryLockFile(const std::string& path) {
    // No security attributes: the handle is not inheritable.
    windows::Handle file(::CreateFileW(windows::widePath(path).c_str(), GENERIC_READ, kSharing,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return windows::pathError("open", path, ::GetLastError());
    }
    OVERLAPPED range = lockRange();
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      kLockLength, 0, &range)) {
        DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION) {
            return std::optional<FileLock>();
        }
        return windows::pathError("lock", path, code);
    }
    return std::optional<FileLock>(FileLock(std::bit_cast<NativeHandle>(file.release())));
}

}  // namespace velmora::platform
