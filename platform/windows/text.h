#pragma once

// Windows backend: UTF-8 inside the system, UTF-16 at every Windows API.

#include <string>
#include <string_view>

namespace platform::windows {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace platform::windows
