// Windows backend: what the running program knows of itself.

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/long_path.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

using windows::narrow;
using windows::widen;

// Answers questions about the running process and changes its state: its executable, working
// directory, environment, debugger and library search. The text queries share one pattern: call
// with a buffer, enlarge it while the result doesn't fit, then trim it to the reported length and
// narrow it.
Result<std::string> executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return Error("GetModuleFileName: " + windows::systemMessage(::GetLastError()));
        }
        // A full buffer means the path may have been cut short.
        if (length < size) {
            buffer.resize(length);
            return narrow(buffer);
        }
        // Unlike the other queries here, this one doesn't report the size it needs, so the buffer
        // doubles: 260, 520, 1040.
        buffer.resize(buffer.size() * 2);
    }
}

Status changeDirectory(const std::string& path) {
    // The wide string is passed by c_str(), so a NUL inside would cut it short and could select
    // another directory.
    if (path.find('\0') != std::string::npos) {
        return windows::pathError("chdir", path, ERROR_INVALID_NAME);
    }
    if (!::SetCurrentDirectoryW(widen(windows::workingDirectoryPath(path)).c_str())) {
        return windows::pathError("chdir", path, ::GetLastError());
    }
    return {};
}

// Empty optional for a missing variable, empty string for one set to nothing.
std::optional<std::string> environmentVariable(const std::string& name) {
    std::wstring wideName = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // An empty value and a missing variable both give 0; only the last
        // error tells them apart.
        ::SetLastError(ERROR_SUCCESS);
        DWORD size = static_cast<DWORD>(value.size());
        DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return {};
            }
            return std::string();
        }
        if (length < size) {
            value.resize(length);
            return narrow(value);
        }
        // Here the length counts the NUL, so the next call fits unless the value has grown
        // meanwhile.
        value.resize(length);
    }
}

// The second call also notices a debugger in another process; if it fails, that counts as none.
bool debuggerPresent() {
    BOOL remote = FALSE;
    return ::IsDebuggerPresent() ||
           (::CheckRemoteDebuggerPresent(::GetCurrentProcess(), &remote) && remote);
}

void loadLibrariesFromSystemOnly() {
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A plain memset before the memory is released could be optimized away; this call isn't.
void wipeMemory(void* data, std::size_t size) {
    ::SecureZeroMemory(data, size);
}

}  // namespace velmora::platform
