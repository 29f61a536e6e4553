// POSIX stand-in backend: removing files and trees.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

using posix::pathError;

namespace {

Status removeTree(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? Status() : pathError("lstat", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            return pathError("remove", path, errno);
        }
        return {};
    }
    // A read-only directory is made writable so its entries can go.
    if ((st.st_mode & S_IWUSR) == 0) {
        ::chmod(path.c_str(), st.st_mode | S_IRWXU);
    }
    Result<std::vector<DirEntry>> entries = listDir(path);
    if (!entries) {
        return entries.error();
    }
    Status first;
    for (const DirEntry& entry : *entries) {
        Status removed = removeTree(path + "/" + entry.name);
        if (!removed.ok() && first.ok()) {
            first = removed;
        }
    }
    if (::rmdir(path.c_str()) != 0 && first.ok()) {
        first = pathError("remove", path, errno);
    }
    return first;
}

}  // namespace

Status removeFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    if (::unlink(path.c_str()) != 0) {
        return pathError("remove", path, errno);
    }
    return {};
}

Status removeAll(const std::string& path) {
    return removeTree(path);
}

}  // namespace velmora::platform
