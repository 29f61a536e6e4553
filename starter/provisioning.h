#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"
#include "starter/packaging/packaging.h"
#include "starter/path_set.h"

namespace velmora {

// Rebuilds ..\jre from ..\jre.zip, with the anti-tamper checks of the archive
// before and of the extracted Java executable after.
Status provisionRuntime(const PathSet& paths, const PackagedDigests& digests);

// Opens `jreZipFile` for the check and the extraction;
// "jre.zip not found: <reason>" when it cannot be.
Result<platform::InputFile> openRuntimeArchive(const std::string& jreZipFile);

// The rebuild between the two checks: removes `jreDir` when something of that
// name exists, then extracts the open `jreZip` into it, printing a line
// before each.
Status rebuildRuntime(const std::string& jreDir, const platform::InputFile& jreZip);

// Moves the plugin archives waiting in ..\plugin\upgrade into ..\plugin.
Status promotePlugins(const PathSet& paths);

}  // namespace velmora
