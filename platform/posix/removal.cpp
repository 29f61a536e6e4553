// POSIX stand-in backend: removing single entries.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

using posix::pathError;

Status removeFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    if (::unlink(path.c_str()) != 0) {
        return pathError("remove", path, errno);
    }
    return {};
}

namespace backend {

Result<RemovalKind> removalKind(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return RemovalKind::absent;
        }
        return pathError("lstat", path, errno);
    }
    return S_ISDIR(st.st_mode) ? RemovalKind::directory : RemovalKind::file;
}

Status removeEntry(const std::string& path, RemovalKind kind) {
    if (kind != RemovalKind::directory) {
        return removeFile(path);
    }
    if (::rmdir(path.c_str()) != 0) {
        return pathError("remove", path, errno);
    }
    return {};
}

// A directory without the owner's write bit keeps its entries, even from
// its owner; read-only entries go on Windows, so they go here too.
void makeRemovable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
        ::chmod(path.c_str(), st.st_mode | S_IRWXU);
    }
}

}  // namespace backend

}  // namespace velmora::platform
