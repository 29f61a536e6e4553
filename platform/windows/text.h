#pragma once

// Windows backend: UTF-8 inside the system, UTF-16 at every Windows API.

#include <string>
#include <string_view>

namespace velmora::platform::windows {

std::wstring widen(std::string_view utf8);

// A path for the system, in its absolute "\\?\" form (long_path.h). The
// system reads it up to the first NUL: a NUL byte inside (a name read from a
// file may hold one) would cut it short and name another file. It becomes
// '|', which no Windows file name may hold and which is no wildcard either,
// so such a path names nothing.
std::wstring widePath(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace velmora::platform::windows
