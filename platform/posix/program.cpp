// POSIX stand-in backend: what the running program knows of itself.

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

// Answers questions about the running process through procfs, libc and system calls. The two path
// calls turn errno into an error, while an unreadable status file counts as no debugger.
Result<std::string> executablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n < 0) {
        return posix::pathError("readlink", "/proc/self/exe", errno);
    }
    // readlink adds no terminating NUL, so the length must come from n.
    return std::string(buf, static_cast<std::size_t>(n));
}

Status changeDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) {
        return posix::pathError("chdir", path, errno);
    }
    return {};
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Unset gives an empty optional; set but empty gives an empty string.
    if (value == nullptr) {
        return {};
    }
    return std::string(value);
}

bool debuggerPresent() {
    Result<std::string> status = readFile("/proc/self/status");
    if (!status) {
        return false;
    }
    std::size_t at = status->find("TracerPid:");
    if (at == std::string::npos) {
        return false;
    }
    // The label is 10 characters long and atol skips the tab after it: "TracerPid:\t0" gives
    // false, a tracer's pid 812 gives true.
    return std::atol(status->c_str() + at + 10) != 0;
}

void loadLibrariesFromSystemOnly() {}

void wipeMemory(void* data, std::size_t size) {
    ::explicit_bzero(data, size);
}

}  // namespace velmora::platform
