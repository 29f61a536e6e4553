// POSIX stand-in backend: files opened for reading by offset. Nothing keeps
// others from changing the name here; the handle still reads what was opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

using posix::pathError;

// Asks the open handle, not the name, so the size belongs to the opened file even if another one
// has taken its path since.
Result<std::uint64_t> InputFile::size() const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle()), &st) != 0) {
        return pathError("stat", path(), errno);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

Result<std::size_t> InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. Asked for 100 bytes with 60 left, it gets 60, then 0, and returns 60; at or past the
    // end it returns 0, which sha256File takes as its signal to finish.
    while (done < size) {
        ssize_t n = ::pread(static_cast<int>(handle()), out + done, size - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return pathError("read", path(), errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<InputFile> openInputFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return pathError("open", path, errno);
    }
    // The InputFile owns the descriptor from here and closes it when destroyed.
    return InputFile(fd, path);
}

}  // namespace velmora::platform
