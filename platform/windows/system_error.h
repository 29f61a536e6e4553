#pragma once

// Windows backend: system error codes turned into the system's error values.

#include <windows.h>

#include <string>

#include "base/error.h"

namespace velmora::platform::windows {

Error::Kind kindOf(DWORD code);
// Windows' own description of `code`, without its line end.
std::string systemMessage(DWORD code);
Error systemError(DWORD code);
Error pathError(const std::string& op, const std::string& path, DWORD code);

}  // namespace velmora::platform::windows
