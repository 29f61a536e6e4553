// POSIX stand-in backend: a file lock, flock on a file opened close-on-exec.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

std::function<void(const std::string& path)> posix::beforeLocking;

namespace {

using posix::Fd;
using posix::pathError;

// Read access is all a lock needs; it also lets the file be read-only.
constexpr int kOpenFlags = O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFilePerm = 0644;

// Whether `path` still names the file open as `fd`: it may have been removed
// or replaced between the opening and the locking, and a lock on a file that
// no name reaches any more keeps nobody out.
Result<bool> stillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0) {
        return pathError("stat", path, errno);
    }
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        return pathError("stat", path, errno);
    }
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

void FileLock::release() {
    if (handle_ != OpenFile::kNoHandle) {
        ::close(static_cast<int>(handle_));
        handle_ = OpenFile::kNoHandle;
    }
}

Result<std::optional<FileLock>> tryLockFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    for (;;) {
        Fd fd(::open(path.c_str(), kOpenFlags, kNewFilePerm));
        if (!fd.valid()) {
            return pathError("open", path, errno);
        }
        if (posix::beforeLocking) {
            posix::beforeLocking(path);
        }
        int rc = 0;
        do {
            rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (errno == EWOULDBLOCK) {
                return std::optional<FileLock>();
            }
            return pathError("lock", path, errno);
        }
        Result<bool> named = stillNamed(fd.get(), path);
        if (!named) {
            return named.error();
        }
        if (*named) {
            return std::optional<FileLock>(FileLock(fd.release()));
        }
    }
}

}  // namespace velmora::platform
