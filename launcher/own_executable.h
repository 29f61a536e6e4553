#pragma once

#include <string>
#include <vector>

#include "base/path.h"

namespace velmora {

// The entry names of a version package that would land on the running
// launcher itself. The package's own exclusion of "launcher.exe" is exact,
// byte for byte; on a file system that ignores letter case, "Launcher.exe"
// (or "./launcher.exe") names the same running file, which cannot be opened
// for writing, so the upgrade would fail on every start and the service never
// start again. Those entries are left alone like "launcher.exe".
std::vector<std::string> entriesNamingFile(const std::vector<std::string>& entryNames,
                                           const std::string& dest, const std::string& file,
                                           PathStyle style);

}  // namespace velmora
