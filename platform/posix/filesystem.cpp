// POSIX stand-in backend: the file system, apart from removal and the
// reading and writing of open files.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

using posix::pathError;

// Follows symbolic links: a link to a directory is reported as a directory, and a dangling link is
// an error.
Result<FileInfo> statPath(const std::string& path) {
    // c_str() ends at the first NUL for the system, so a path such as "a", NUL, "b" would silently
    // act on "a". The same check guards the other calls that use holdsNul.
    if (posix::holdsNul(path)) {
        return pathError("stat", path, EINVAL);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return pathError("stat", path, errno);
    }
    return FileInfo{S_ISDIR(st.st_mode)};
}

// Looks at the name itself, not at what it links to: a link to a directory is reported as a link
// and not as a directory.
Result<FileInfo> statName(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("stat", path, EINVAL);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return pathError("stat", path, errno);
    }
    return FileInfo{S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)};
}

Result<std::string> readFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return pathError("open", path, errno);
    }
    std::string data;
    char buf[65536];
    // Reads until read returns 0 rather than trusting a size asked for beforehand, so a file that
    // grows meanwhile is still read to its end.
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return pathError("read", path, errno);
        }
        if (n == 0) {
            return data;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
}

// Flushes the directory's own entries, which fsync on a file inside it does not promise to do; a
// new or renamed name needs this to last through a crash.
Status syncDirectory(const std::string& path) {
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) {
        return pathError("sync", path, errno);
    }
    return {};
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return pathError("open", path, errno);
    }
    std::vector<DirEntry> entries;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        // Links are not followed, so a link to a directory is listed with isDir false. An entry
        // that cannot be examined, perhaps because it was just removed, is still listed, also with
        // isDir false.
        bool isDir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        entries.push_back(DirEntry{name, isDir});
    }
    ::closedir(dir);
    return entries;
}

Status copyAttributes(const std::string& from, const std::string& to) {
    if (posix::holdsNul(from) || posix::holdsNul(to)) {
        return pathError("chmod", to, EINVAL);
    }
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) {
        return pathError("stat", from, errno);
    }
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644
    // becomes 0644.
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0) {
        return pathError("chmod", to, errno);
    }
    return {};
}

// A read-only file is replaced as any other.
Status renameReplace(const std::string& from, const std::string& to, ReadOnlyFile /*readOnly*/) {
    if (posix::holdsNul(from) || posix::holdsNul(to)) {
        return Error("rename " + from + " " + to + ": " + std::strerror(EINVAL));
    }
    struct stat st {};
    // rename(2) would replace an empty directory; Windows never does.
    if (::stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Error("rename " + from + " " + to + ": " + std::strerror(EISDIR));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Saved first, since building the message may change errno before it is used twice.
        int err = errno;
        return Error("rename " + from + " " + to + ": " + std::strerror(err), posix::kindOf(err));
    }
    return {};
}

void OpenFile::close() {
    if (handle_ != kNoHandle) {
        ::close(static_cast<int>(handle_));
        // Marks the file closed, so a second call does nothing instead of closing a descriptor
        // number that may have been reused.
        handle_ = kNoHandle;
    }
}

namespace backend {

// Follows links, and answers false for every failure, a missing path included.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return !posix::holdsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status makeDir(const std::string& path, unsigned perm) {
    if (posix::holdsNul(path)) {
        return pathError("mkdir", path, EINVAL);
    }
    // A directory already there counts as success, and its permissions stay as they are. Only the
    // last component is made, so the parent must exist, and perm is narrowed by the umask.
    if (::mkdir(path.c_str(), perm) == 0 || (errno == EEXIST && isDirectory(path))) {
        return {};
    }
    // Something else standing at the path is what is wrong, as the system
    // says when a name below it is asked for.
    return pathError("mkdir", path, errno == EEXIST ? ENOTDIR : errno);
}

}  // namespace backend

}  // namespace velmora::platform
