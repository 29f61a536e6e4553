#include "starter/provisioning.h"

#include <set>
#include <vector>

#include "base/path.h"
#include "platform/platform.h"
#include "starter/plugins.h"
#include "starter/protection.h"
#include "startup/console_line.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

constexpr unsigned kDirectoryPerm = 0777;

// The first number that names nothing in `dir` yet.
Result<std::string> freeName(const std::string& dir) {
    Result<std::vector<platform::DirEntry>> entries = platform::listDir(dir);
    if (!entries) {
        return entries.error();
    }
    std::set<std::string> taken;
    for (const platform::DirEntry& entry : *entries) {
        taken.insert(entry.name);
    }
    std::size_t number = 1;
    while (taken.contains(std::to_string(number))) {
        ++number;
    }
    return std::to_string(number);
}

// One rename, so that a kill at any moment leaves either the whole runtime
// at `jreDir` or none of it.
Status setAside(const std::string& jreDir, const std::string& oldRuntimesDir) {
    if (Status made = platform::makeDirs(oldRuntimesDir, kDirectoryPerm); !made.ok()) {
        return made;
    }
    Result<std::string> name = freeName(oldRuntimesDir);
    if (!name) {
        return name.error();
    }
    return platform::renameNew(jreDir, joinPath({oldRuntimesDir, *name}));
}

// Whatever stands at jreDir goes, a plain file too; anything that cannot
// even be examined is left to the extraction to run into. Where it cannot
// be set aside (on Windows, a program holds a file inside it), it is
// removed in place, as it always was before.
Status clearRuntimeDir(const std::string& jreDir, const std::string& oldRuntimesDir) {
    const bool present = platform::statPath(jreDir).ok();
    if (present) {
        consoleLine("removing existing JRE directory...");
    }
    const bool setAsideDone = present && setAside(jreDir, oldRuntimesDir).ok();
    if (present && !setAsideDone) {
        if (Status failed = platform::removeAll(jreDir); !failed.ok()) {
            return Error::wrap("failed to remove existing JRE directory: ", failed.error());
        }
    }
    return {};
}

Status replaceRuntime(const std::string& jreDir, const std::string& oldRuntimesDir,
                      const platform::InputFile& jreZip) {
    if (Status cleared = clearRuntimeDir(jreDir, oldRuntimesDir); !cleared.ok()) {
        return cleared;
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
    if (Status extracted = unzip(*archive, jreDir, {}, Durability::cached); !extracted.ok()) {
        return Error::wrap("failed to extract JRE: ", extracted.error());
    }
    return {};
}

}  // namespace

Status rebuildRuntime(const std::string& jreDir, const std::string& oldRuntimesDir,
                      const platform::InputFile& jreZip, BackgroundRemoval& oldRuntimes) {
    Status replaced = replaceRuntime(jreDir, oldRuntimesDir, jreZip);
    // Only now: beside the extraction, the removal's work on the same disk
    // slowed the extraction by about as much as it saved. Whatever stopped
    // the replacement, it runs while the fatal stop waits: the next start
    // may be long in coming.
    if (platform::statPath(oldRuntimesDir)) {
        oldRuntimes.start(oldRuntimesDir);
    }
    return replaced;
}

Result<platform::InputFile> openRuntimeArchive(const std::string& jreZipFile) {
    Result<platform::InputFile> opened = platform::openInputFile(jreZipFile);
    if (!opened) {
        return Error::wrap("jre.zip not found: ", opened.error());
    }
    return opened;
}

void finishOldRuntimeRemoval(BackgroundRemoval& oldRuntimes) {
    if (Status removed = oldRuntimes.wait(); !removed.ok()) {
        consoleLine("failed to remove old JRE directory, the next start tries again: " +
                    removed.error().text());
    }
}

Status provisionRuntime(const PathSet& paths, const PackagedDigests& digests,
                        BackgroundRemoval& oldRuntimes) {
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
    const std::string oldRuntimesDir = joinPath({dirPath(paths.jreDir), kOldRuntimesDir});
    if (Status rebuilt = rebuildRuntime(paths.jreDir, oldRuntimesDir, *jreZip, oldRuntimes);
        !rebuilt.ok()) {
        return rebuilt;
    }
    jreZip->close();
    return checkIntegrity(paths.javaPath, digests.javaExecutable, "java.exe");
}

Status promotePlugins(const PathSet& paths) {
    consoleLine("move jar files from plugin/upgrade/* to plugin/ ");
    // One step for the waits on archives that a scanner holds for a moment.
    const platform::HoldBudget step;
    if (Status failed = moveJarFiles(paths.pluginUpgradePath, paths.pluginPath); !failed.ok()) {
        return Error::wrap("move fail: ", failed.error());
    }
    return {};
}

}  // namespace velmora
