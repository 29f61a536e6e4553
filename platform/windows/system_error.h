#pragma once

// Windows backend: system error codes turned into the system's error values,
// whose texts are Windows' own descriptions of the codes.

#include <windows.h>

#include <string>

#include "common/error.h"

namespace platform::windows {

Error::Kind kindOf(DWORD code);
std::string systemMessage(DWORD code);
Error systemError(DWORD code);
Error pathError(const std::string& op, const std::string& path, DWORD code);

}  // namespace platform::windows
