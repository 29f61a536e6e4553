// Windows backend: error values from system error codes.

#include "platform/windows/system_error.h"

#include "platform/windows/text.h"

namespace velmora::platform::windows {

// A missing last name, a missing directory on the way and an unreachable network path all count as
// notExist, so callers need not tell them apart.
Error::Kind kindOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return Error::Kind::notExist;
        // A pipe whose other end is closing can report ERROR_NO_DATA instead of ERROR_BROKEN_PIPE.
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return Error::Kind::brokenPipe;
        default:
            return Error::Kind::other;
    }
}

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the argument is the address of the pointer, hence the cast. No insert
    // arguments are passed, so IGNORE_INSERTS leaves sequences such as %1 as they are.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure nothing was allocated, so there is nothing to free.
    if (length == 0) {
        return "system error " + std::to_string(code);
    }
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) {
        message.remove_suffix(1);
    }
    // The view points into the system's buffer, so the text is copied out before LocalFree.
    std::string text = narrow(message);
    ::LocalFree(buffer);
    return text;
}

Error systemError(DWORD code) {
    return Error(systemMessage(code), kindOf(code));
}

Error pathError(const std::string& op, const std::string& path, DWORD code) {
    return Error(op + " " + path + ": " + systemMessage(code), kindOf(code));
}

}  // namespace velmora::platform::windows
