// Windows backend: renaming to a name that is still free.

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

// Without MOVEFILE_REPLACE_EXISTING Windows refuses a name that is taken,
// and without MOVEFILE_COPY_ALLOWED it never copies: a directory moves only
// within its volume. While a program holds a file inside a directory open,
// Windows refuses to move the directory.
Status renameNew(const std::string& from, const std::string& to) {
    if (!::MoveFileExW(windows::widePath(from).c_str(), windows::widePath(to).c_str(), 0)) {
        DWORD code = ::GetLastError();
        return Error("rename " + from + " " + to + ": " + windows::systemMessage(code),
                     windows::kindOf(code));
    }
    return {};
}

}  // namespace velmora::platform
