#include "starter/provisioning.h"

#include "common/console.h"
#include "common/path.h"
#include "common/unzip.h"
#include "platform/platform.h"
#include "starter/plugins.h"
#include "starter/protection.h"

Status rebuildRuntime(const std::string& jreDir, const std::string& jreZipFile) {
    // Whatever stands at jreDir goes, a plain file too; anything that cannot
    // even be examined is left to the extraction to run into.
    if (platform::statPath(jreDir)) {
        consoleLine("removing existing JRE directory...");
        if (Status failed = platform::removeAll(jreDir)) {
            return Error::wrap("failed to remove existing JRE directory: ", *failed);
        }
    }
    if (Result<platform::FileInfo> archive = platform::statPath(jreZipFile); !archive) {
        return Error::wrap("jre.zip not found: ", archive.error());
    }
    consoleLine("extracting JRE...");
    if (Status failed = unzip(jreZipFile, jreDir, {})) {
        return Error::wrap("failed to extract JRE: ", *failed);
    }
    return std::nullopt;
}

void provisionRuntime(const PathSet& paths, const Packaging& packaging) {
    stopOnError(checkIntegrity(paths.jreZipFile, packaging.runtimeArchive, "jre.zip"));
    stopOnError(rebuildRuntime(joinPath({"..", "jre"}), paths.jreZipFile));
    stopOnError(checkIntegrity(paths.javaPath, packaging.javaExecutable, "java.exe"));
}

void promotePlugins(const PathSet& paths) {
    consoleLine("move jar files from plugin/upgrade/* to plugin/ ");
    if (Status failed = moveJarFiles(paths.pluginUpgradePath, paths.pluginPath)) {
        doPanic(Error::wrap("move fail: ", *failed));
    }
}
