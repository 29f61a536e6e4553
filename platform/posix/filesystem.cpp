// POSIX stand-in backend: the file system. Where Windows semantics differ in
// a way the system relies on (read-only files refuse writing, even to an
// administrator), the stand-in follows Windows.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace platform {

using posix::pathError;

namespace {

Status removeTree(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? Status{} : pathError("lstat", path, errno);
    }
    Status first;
    if (S_ISDIR(st.st_mode)) {
        // A read-only directory is made writable so its entries can go.
        if ((st.st_mode & S_IWUSR) == 0) {
            ::chmod(path.c_str(), st.st_mode | S_IRWXU);
        }
        Result<std::vector<DirEntry>> entries = listDir(path);
        if (!entries) {
            return entries.error();
        }
        for (const DirEntry& entry : *entries) {
            Status s = removeTree(path + "/" + entry.name);
            if (s && !first) {
                first = s;
            }
        }
        if (::rmdir(path.c_str()) != 0 && !first) {
            first = pathError("remove", path, errno);
        }
        return first;
    }
    if (::unlink(path.c_str()) != 0) {
        return pathError("remove", path, errno);
    }
    return std::nullopt;
}

}  // namespace

Result<FileInfo> statPath(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("stat", path, EINVAL);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return pathError("stat", path, errno);
    }
    return FileInfo{S_ISDIR(st.st_mode)};
}

Result<std::string> readFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return pathError("open", path, errno);
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return pathError("read", path, err);
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

Status makeDirs(const std::string& path, unsigned perm) {
    if (posix::holdsNul(path)) {
        return pathError("mkdir", path, EINVAL);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Status{} : pathError("mkdir", path, ENOTDIR);
    }
    std::size_t cut = path.find_last_of('/');
    while (cut != std::string::npos && cut > 0 && path[cut - 1] == '/') {
        --cut;
    }
    if (cut != std::string::npos && cut > 0) {
        if (Status parent = makeDirs(path.substr(0, cut), perm)) {
            return parent;
        }
    }
    if (::mkdir(path.c_str(), perm) != 0) {
        int err = errno;
        if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        return pathError("mkdir", path, err);
    }
    return std::nullopt;
}

Status removeFile(const std::string& path) {
    if (posix::holdsNul(path)) {
        return pathError("remove", path, EINVAL);
    }
    if (::unlink(path.c_str()) != 0) {
        return pathError("remove", path, errno);
    }
    return std::nullopt;
}

Status removeAll(const std::string& path) {
    return removeTree(path);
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
        bool isDir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        entries.push_back(DirEntry{name, isDir});
    }
    ::closedir(dir);
    return entries;
}

Status renameReplace(const std::string& from, const std::string& to) {
    if (posix::holdsNul(from) || posix::holdsNul(to)) {
        return Error("rename " + from + " " + to + ": " + std::strerror(EINVAL));
    }
    struct stat st {};
    // rename(2) would replace an empty directory; Windows never does.
    if (::stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Error("rename " + from + " " + to + ": " + std::strerror(EISDIR));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        return Error("rename " + from + " " + to + ": " + std::strerror(err), posix::kindOf(err));
    }
    return std::nullopt;
}

Status OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(handle_), p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return pathError("write", path_, errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

void OutputFile::close() {
    if (handle_ != kNoHandle) {
        ::close(static_cast<int>(handle_));
        handle_ = kNoHandle;
    }
}

Result<OutputFile> createOutputFile(const std::string& path, unsigned perm) {
    if (posix::holdsNul(path)) {
        return pathError("open", path, EINVAL);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        return pathError("open", path, EACCES);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
    if (fd < 0) {
        return pathError("open", path, errno);
    }
    return OutputFile(fd, path);
}

}  // namespace platform
