#include "starter/provisioning.h"

#include "base/path.h"
#include "platform/platform.h"
#include "starter/plugins.h"
#include "starter/protection.h"
#include "startup/console_line.h"
#include "zip/unzip.h"

namespace velmora {

Status rebuildRuntime(const std::string& jreDir, const std::string& jreZipFile) {
    // Whatever stands at jreDir goes, a plain file too; anything that cannot
    // even be examined is left to the extraction to run into.
    if (platform::statPath(jreDir)) {
        consoleLine("removing existing JRE directory...");
        if (Status failed = platform::removeAll(jreDir); !failed.ok()) {
            return Error::wrap("failed to remove existing JRE directory: ", failed.error());
        }
    }
    if (Result<platform::FileInfo> archive = platform::statPath(jreZipFile); !archive) {
        return Error::wrap("jre.zip not found: ", archive.error());
    }
    consoleLine("extracting JRE...");
    if (Status failed = unzip(jreZipFile, jreDir, {}); !failed.ok()) {
        return Error::wrap("failed to extract JRE: ", failed.error());
    }
    return {};
}

Status provisionRuntime(const PathSet& paths, const Packaging& packaging) {
    if (Status checked = checkIntegrity(paths.jreZipFile, packaging.runtimeArchive, "jre.zip");
        !checked.ok()) {
        return checked;
    }
    if (Status rebuilt = rebuildRuntime(paths.jreDir, paths.jreZipFile); !rebuilt.ok()) {
        return rebuilt;
    }
    return checkIntegrity(paths.javaPath, packaging.javaExecutable, "java.exe");
}

Status promotePlugins(const PathSet& paths) {
    consoleLine("move jar files from plugin/upgrade/* to plugin/ ");
    if (Status failed = moveJarFiles(paths.pluginUpgradePath, paths.pluginPath); !failed.ok()) {
        return Error::wrap("move fail: ", failed.error());
    }
    return {};
}

}  // namespace velmora
