// POSIX stand-in backend: renaming to a name that is still free.

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

namespace {

Error renameError(const std::string& from, const std::string& to, int err) {
    return Error("rename " + from + " " + to + ": " + std::strerror(err), posix::kindOf(err));
}

}  // namespace

// rename(2) alone would replace an empty directory or any file at `to`;
// Windows never does.
Status renameNew(const std::string& from, const std::string& to) {
    if (posix::holdsNul(from) || posix::holdsNul(to)) {
        return renameError(from, to, EINVAL);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return renameError(from, to, errno);
    }
    return {};
}

}  // namespace velmora::platform
