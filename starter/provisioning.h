#pragma once

#include <string>

#include "base/error.h"
#include "starter/packaging/packaging.h"
#include "starter/path_set.h"

namespace velmora {

// Rebuilds ..\jre from ..\jre.zip, with the anti-tamper checks of the archive
// before and of the extracted Java executable after.
Status provisionRuntime(const PathSet& paths, const Packaging& packaging);

// The rebuild between the two checks: removes `jreDir` when something of that
// name exists, then extracts `jreZipFile` into it, printing a line before each.
Status rebuildRuntime(const std::string& jreDir, const std::string& jreZipFile);

// Moves the plugin archives waiting in ..\plugin\upgrade into ..\plugin.
Status promotePlugins(const PathSet& paths);

}  // namespace velmora
