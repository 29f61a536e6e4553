#include "launcher/version_step.h"

#include <vector>

#include "base/path.h"
#include "launcher/package_check.h"
#include "platform/platform.h"
#include "startup/console_line.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

const char* const kTaskFileName = "version-task.txt";

Error extractionFailure(const Error& err) {
    return Error::wrap("failed to extract versionZip: ", err);
}

VersionStep notApplied(const Error& err) {
    return VersionStep{extractionFailure(err)};
}

// The running launcher, when the system tells where it is, the package and
// the task file, by their absolute names below `dest`.
PackageSite siteOf(const std::string& dest, const std::string& versionZipPath) {
    PackageSite site{dest,
                     nativePathStyle(),
                     std::nullopt,
                     {joinPath({dest, versionZipPath}), joinPath({dest, kTaskFileName})}};
    if (Result<std::string> self = platform::executablePath()) {
        site.launcher = *self;
    }
    return site;
}

// Checked whole before the first write, so that a package that cannot be
// applied leaves the installation as it was; synced before the task file
// goes, so that a power cut never finds the upgrade marked done while its
// files are still only in the cache.
Result<VersionStep> applyPackage(const std::string& versionZipPath, const std::string& dest) {
    // Opened once: the check and the extraction see the same archive.
    Result<ZipArchive> archive = ZipArchive::open(versionZipPath);
    if (!archive) {
        return notApplied(archive.error());
    }
    Result<std::vector<std::string>> excluded =
        checkPackage(*archive, siteOf(dest, versionZipPath), {platform::sameFile, standingOnDisk});
    if (!excluded) {
        return notApplied(excluded.error());
    }
    if (Status failed = unzip(*archive, dest, *excluded, Durability::synced); !failed.ok()) {
        return extractionFailure(failed.error());
    }
    return VersionStep{};
}

}  // namespace

Result<VersionStep> checkAndUnzipVersionFile(const std::string& dest) {
    Result<platform::FileInfo> task = platform::statPath(kTaskFileName);
    if (!task && task.error().isNotExist()) {
        consoleLine("version-task.txt not exist, skip");
        return VersionStep{};
    }
    const std::string versionTaskPath = joinPath({kTaskFileName});
    Result<platform::FileInfo> again = platform::statPath(versionTaskPath);
    if (!again) {
        if (again.error().isNotExist()) {
            consoleLine("version-task.txt not exist");
        }
        return VersionStep{};
    }

    consoleLine("version-task.txt exist, read");
    Result<std::string> content = platform::readFile(versionTaskPath);
    if (!content) {
        return content.error();
    }
    const std::string versionZipPath = joinPath({"version", *content});
    consoleLine("versionZipPath is " + versionZipPath);
    if (!platform::statPath(versionZipPath)) {
        consoleLine("versionZip not found");
        return VersionStep{};
    }

    consoleLine("extracting versionZip to " + dest);
    Result<VersionStep> applied = applyPackage(versionZipPath, dest);
    if (!applied || applied->notApplied) {
        return applied;
    }
    consoleLine("extract versionZip success, remove version-task.txt");
    if (Status failed = platform::removeFile(versionTaskPath); !failed.ok()) {
        consoleLine("version-task.txt remove fail: " + failed.error().text());
        return extractionFailure(failed.error());
    }
    // Deliberately not a failure: the package is on the disk already, so a
    // deletion that a power cut takes back only has it applied once more.
    (void)platform::syncDirectory(dirPath(versionTaskPath));
    return VersionStep{};
}

}  // namespace velmora
