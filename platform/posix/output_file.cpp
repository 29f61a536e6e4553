// POSIX stand-in backend: files opened for writing. Where Windows semantics
// differ in a way the system relies on (read-only files refuse writing, even
// to an administrator), the stand-in follows Windows.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

using posix::pathError;

Status OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(handle()), p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return pathError("write", path(), errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Linux's way to start write-back alone; a file system that cannot is left
// to sync, which is what promises anything.
void OutputFile::startSync() {
    (void)::sync_file_range(static_cast<int>(handle()), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status OutputFile::sync() {
    if (::fsync(static_cast<int>(handle())) != 0) {
        return pathError("sync", path(), errno);
    }
    return {};
}

namespace {

int openForWriting(const std::string& path, unsigned perm) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
}

// The owner-write bit stands for the read-only mark. It is given back as soon
// as the file is open, before a byte is written, so that a run cut short
// leaves the mark where a whole run leaves it.
Result<OutputFile> rewriteReadOnly(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode | S_IWUSR) != 0) {
        return pathError("open", path, errno);
    }
    int fd = openForWriting(path, 0);
    if (fd < 0) {
        int code = errno;
        (void)::chmod(path.c_str(), mode);
        return pathError("open", path, code);
    }
    (void)::fchmod(fd, mode);
    return OutputFile(fd, path);
}

}  // namespace

Result<OutputFile> createOutputFile(const std::string& path, unsigned perm, ReadOnlyFile readOnly) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        if (readOnly == ReadOnlyFile::refuse) {
            return pathError("open", path, EACCES);
        }
        return rewriteReadOnly(path, st.st_mode & 07777);
    }
    int fd = openForWriting(path, perm);
    if (fd < 0) {
        return pathError("open", path, errno);
    }
    return OutputFile(fd, path);
}

}  // namespace velmora::platform
