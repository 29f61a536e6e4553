#include "starter/provisioning.h"

#include "base/path.h"
#include "platform/platform.h"
#include "starter/plugins.h"
#include "starter/protection.h"
#include "startup/console_line.h"
#include "zip/unzip.h"

namespace velmora {

Status rebuildRuntime(const std::string& jreDir, const platform::InputFile& jreZip) {
    // Whatever stands at jreDir goes, a plain file too; anything that cannot
    // even be examined is left to the extraction to run into.
    if (platform::statPath(jreDir)) {
        consoleLine("removing existing JRE directory...");
        if (Status failed = platform::removeAll(jreDir); !failed.ok()) {
            return Error::wrap("failed to remove existing JRE directory: ", failed.error());
        }
    }
    if (Result<std::uint64_t> archive = jreZip.size(); !archive) {
        return Error::wrap("jre.zip not found: ", archive.error());
    }
    consoleLine("extracting JRE...");
    Result<ZipArchive> archive = ZipArchive::open(jreZip);
    if (!archive) {
        return Error::wrap("failed to extract JRE: ", archive.error());
    }
    // Left to the system's cache: the runtime is removed and extracted anew on
    // every start, so whatever a power cut takes from it the next start puts
    // back, and syncing it would slow every start.
    if (Status failed = unzip(*archive, jreDir, {}, Durability::cached); !failed.ok()) {
        return Error::wrap("failed to extract JRE: ", failed.error());
    }
    return {};
}

Result<platform::InputFile> openRuntimeArchive(const std::string& jreZipFile) {
    Result<platform::InputFile> opened = platform::openInputFile(jreZipFile);
    if (!opened) {
        return Error::wrap("jre.zip not found: ", opened.error());
    }
    return opened;
}

Status provisionRuntime(const PathSet& paths, const PackagedDigests& digests) {
    // One handle from the check to the end of the extraction: the archive
    // that is extracted is the one whose digest was checked, whatever is
    // done to the name meanwhile (and on Windows nothing can be).
    Result<platform::InputFile> jreZip = openRuntimeArchive(paths.jreZipFile);
    if (!jreZip) {
        return jreZip.error();
    }
    if (Status checked = checkIntegrity(*jreZip, digests.runtimeArchive, "jre.zip");
        !checked.ok()) {
        return checked;
    }
    if (Status rebuilt = rebuildRuntime(paths.jreDir, *jreZip); !rebuilt.ok()) {
        return rebuilt;
    }
    jreZip->close();
    return checkIntegrity(paths.javaPath, digests.javaExecutable, "java.exe");
}

Status promotePlugins(const PathSet& paths) {
    consoleLine("move jar files from plugin/upgrade/* to plugin/ ");
    if (Status failed = moveJarFiles(paths.pluginUpgradePath, paths.pluginPath); !failed.ok()) {
        return Error::wrap("move fail: ", failed.error());
    }
    return {};
}

}  // namespace velmora
