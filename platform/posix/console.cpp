// POSIX stand-in backend: the standard handles and the console.
// Host terminals are UTF-8 already, so there is no code-page switch.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

const char kPathSeparator = '/';

namespace {

// A terminal has no Quick Edit, so the stand-in reports the mode a fresh
// Windows console has and accepts changes to it without effect.
constexpr std::uint32_t kTerminalMode = 0x1F7;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void writeStdout(std::string_view bytes) {
    writeAll(STDOUT_FILENO, bytes);
}
void writeStderr(std::string_view bytes) {
    writeAll(STDERR_FILENO, bytes);
}

std::optional<unsigned char> readStdinByte() {
    unsigned char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            return c;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return {};
    }
}

std::optional<Command> codePageSwitchCommand() {
    return {};
}

Result<NativeHandle> stdinHandle() {
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
        return posix::systemError(errno);
    }
    return NativeHandle{STDIN_FILENO};
}

Result<std::uint32_t> consoleMode(NativeHandle handle) {
    if (!::isatty(static_cast<int>(handle))) {
        return posix::systemError(errno);
    }
    return kTerminalMode;
}

Status setConsoleMode(NativeHandle handle, std::uint32_t /*mode*/) {
    if (!::isatty(static_cast<int>(handle))) {
        return posix::systemError(errno);
    }
    return {};
}

}  // namespace velmora::platform
