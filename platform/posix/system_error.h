#pragma once

// POSIX stand-in backend: errno values turned into the system's error values.

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error.h"

namespace platform::posix {

inline Error::Kind kindOf(int err) {
    if (err == ENOENT || err == ENOTDIR) {
        return Error::Kind::notExist;
    }
    return err == EPIPE ? Error::Kind::brokenPipe : Error::Kind::other;
}

inline Error systemError(int err) {
    return Error(std::strerror(err), kindOf(err));
}

inline Error pathError(const std::string& op, const std::string& path, int err) {
    return Error(op + " " + path + ": " + std::strerror(err), kindOf(err));
}

// A name read from a file may hold a NUL byte, which the system calls would
// silently cut the path at: such a path names nothing.
inline bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

}  // namespace platform::posix
