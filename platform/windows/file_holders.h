#pragma once

// Windows backend: which programs hold a file open, as the Restart Manager
// tells it.

#include <string>
#include <vector>

namespace velmora::platform::windows {

// "NAME (process ID)" for each program that holds one of the files at
// `paths`; empty where Windows cannot say (a folder, no Restart Manager, a
// stub of it).
std::vector<std::string> fileHolders(const std::vector<std::string>& paths);

}  // namespace velmora::platform::windows
