// POSIX stand-in backend: a new file readable by its owner alone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

Status writeOwnerOnlyFile(const std::string& path, std::string_view bytes) {
    if (posix::holdsNul(path)) {
        return posix::pathError("open", path, ENOENT);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return posix::pathError("open", path, errno);
    }
    // The mode given to open passes through the umask, which could only take
    // bits away; set it whole all the same, so nothing depends on it.
    int failed = ::fchmod(fd, 0600) != 0 ? errno : 0;
    const char* at = bytes.data();
    for (std::size_t left = bytes.size(); failed == 0 && left > 0;) {
        ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            failed = errno;
            break;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    if (failed == 0 && ::fsync(fd) != 0) {
        failed = errno;
    }
    ::close(fd);
    if (failed != 0) {
        ::unlink(path.c_str());
        return posix::pathError("write", path, failed);
    }
    return {};
}

}  // namespace velmora::platform
