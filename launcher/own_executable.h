#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/path.h"

namespace velmora {

// Whether two existing paths are one file, whatever their names.
using SameFileProbe = std::function<bool(const std::string&, const std::string&)>;

// The entry names of a version package that would land on the running
// launcher itself. The package's own exclusion of "launcher.exe" is exact,
// byte for byte; on a file system that ignores letter case, "Launcher.exe"
// (or "./launcher.exe") names the same running file, and so does any other
// name of it that the file system knows (an 8.3 short name such as
// LAUNCH~1.EXE, a hard link), which only the file's identity gives away. The
// running file cannot be opened for writing, so the upgrade would fail on
// every start and the service never start again. Those entries are left
// alone like "launcher.exe".
std::vector<std::string> entriesNamingFile(const std::vector<std::string>& entryNames,
                                           const std::string& dest, const std::string& file,
                                           PathStyle style, const SameFileProbe& sameFile);

}  // namespace velmora
