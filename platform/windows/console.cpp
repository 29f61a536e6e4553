// Windows backend: the standard handles and the console.

#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/platform.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

const char kPathSeparator = '\\';

namespace {

// WriteFile rather than the C runtime: its text mode would turn LF into CR LF,
// and its printf garbles UTF-8 on a console.
void writeAll(DWORD which, std::string_view bytes) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
        if (!::WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

HANDLE asHandle(NativeHandle handle) {
    return std::bit_cast<HANDLE>(handle);
}

}  // namespace

void writeStdout(std::string_view bytes) {
    writeAll(STD_OUTPUT_HANDLE, bytes);
}

void writeStderr(std::string_view bytes) {
    writeAll(STD_ERROR_HANDLE, bytes);
}

std::optional<unsigned char> readStdinByte() {
    unsigned char c = 0;
    DWORD read = 0;
    if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) || read == 0) {
        return {};
    }
    return c;
}

// A console shows text in its own code page, not in UTF-8, until told so.
std::optional<Command> codePageSwitchCommand() {
    return Command{"chcp", {"65001"}};
}

Result<NativeHandle> stdinHandle() {
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE) {
        return windows::systemError(::GetLastError());
    }
    return std::bit_cast<NativeHandle>(handle);
}

Result<std::uint32_t> consoleMode(NativeHandle handle) {
    DWORD mode = 0;
    if (!::GetConsoleMode(asHandle(handle), &mode)) {
        return windows::systemError(::GetLastError());
    }
    return static_cast<std::uint32_t>(mode);
}

Status setConsoleMode(NativeHandle handle, std::uint32_t mode) {
    if (!::SetConsoleMode(asHandle(handle), mode)) {
        return windows::systemError(::GetLastError());
    }
    return {};
}

}  // namespace velmora::platform
