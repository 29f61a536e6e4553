// POSIX stand-in backend: error values from errno values.

#include "platform/posix/system_error.h"

#include <cerrno>
#include <cstring>

namespace velmora::platform::posix {

// Builds error values from errno numbers: kindOf picks the kind callers can branch on, and both
// builders join it to the strerror text.
Error::Kind kindOf(int err) {
    // ENOTDIR counts as well: if "a" is a plain file, "a/b" cannot exist.
    if (err == ENOENT || err == ENOTDIR) {
        return Error::Kind::notExist;
    }
    return err == EPIPE ? Error::Kind::brokenPipe : Error::Kind::other;
}

Error systemError(int err) {
    return Error(std::strerror(err), kindOf(err));
}

Error pathError(const std::string& op, const std::string& path, int err) {
    return Error(op + " " + path + ": " + std::strerror(err), kindOf(err));
}

bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

}  // namespace velmora::platform::posix
