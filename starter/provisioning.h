#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"
#include "starter/old_runtimes.h"
#include "starter/packaging/packaging.h"
#include "starter/path_set.h"

namespace velmora {

// Rebuilds ..\jre from ..\jre.zip, with the anti-tamper checks of the archive
// before and of the extracted Java executable after. The previous runtime is
// set aside into ..\velmora.old-jre, which `oldRuntimes` removes while the
// JVM starts and runs.
Status provisionRuntime(const PathSet& paths, const PackagedDigests& digests,
                        BackgroundRemoval& oldRuntimes);

// Opens `jreZipFile` for the check and the extraction;
// "jre.zip not found: <reason>" when it cannot be.
Result<platform::InputFile> openRuntimeArchive(const std::string& jreZipFile);

// The rebuild between the two checks: takes away what stands at `jreDir`,
// then extracts the open `jreZip` into it, printing a line before each.
// What stood there is moved into `oldRuntimesDir` where it can be, and
// removed in place where not; once the rebuild has ended, however it ended,
// `oldRuntimes` removes `oldRuntimesDir`, with what earlier starts left
// there, whenever it exists.
Status rebuildRuntime(const std::string& jreDir, const std::string& oldRuntimesDir,
                      const platform::InputFile& jreZip, BackgroundRemoval& oldRuntimes);

// Waits for the removal of the runtimes set aside. Its failure stops
// nothing, since the service has run already: it is told on the console,
// and the next start removes what is left.
void finishOldRuntimeRemoval(BackgroundRemoval& oldRuntimes);

// Moves the plugin archives waiting in ..\plugin\upgrade into ..\plugin.
Status promotePlugins(const PathSet& paths);

}  // namespace velmora
