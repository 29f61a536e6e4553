#include "launcher/version_step.h"

#include <vector>

#include "base/path.h"
#include "launcher/package_check.h"
#include "launcher/package_trust.h"
#include "launcher/set_aside.h"
#include "launcher/undoable_extraction.h"
#include "platform/platform.h"
#include "startup/console_line.h"
#include "zip/reader.h"

namespace velmora {

namespace {

const char* const kTaskFileName = SetAside::kTaskFile;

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

// Files set aside by a package that was marked done, left behind: the next
// start removes them, so the launcher goes on.
VersionStep reportLeftAside(const Status& dropped) {
    if (!dropped.ok()) {
        consoleLine("setaside remove fail: " + dropped.error().text());
    }
    return VersionStep{};
}

// Checked whole before the first write, so that a package that cannot be
// applied leaves the installation as it was; all or nothing once writing has
// begun, so that a failure the check cannot foresee (the disk's own) puts
// back what was replaced; synced before the task file goes, so that a power
// cut never finds the upgrade marked done while its files are still only in
// the cache.
VersionStep applyPackage(const std::string& versionZipPath, const std::string& dest,
                         SetAside& aside, PackageTrust& trust) {
    // One step for the waits on files that a scanner holds for a moment.
    const platform::HoldBudget step;
    // Opened once: the check and the extraction see the same archive.
    Result<ZipArchive> archive = ZipArchive::open(versionZipPath);
    if (!archive) {
        return notApplied(archive.error());
    }
    Result<PackageTrust> trusted = checkPackageTrust(*archive, dest);
    if (!trusted) {
        return notApplied(trusted.error());
    }
    trust = *trusted;
    Result<std::vector<std::string>> excluded =
        checkPackage(*archive, siteOf(dest, versionZipPath), {platform::sameFile, standingOnDisk});
    if (!excluded) {
        return notApplied(excluded.error());
    }
    if (Status failed = extractUndoably(*archive, dest, *excluded, aside); !failed.ok()) {
        return notApplied(failed.error());
    }
    return VersionStep{};
}

}  // namespace

Result<VersionStep> checkAndUnzipVersionFile(const std::string& dest) {
    SetAside aside(dest);
    Result<platform::FileInfo> task = platform::statPath(kTaskFileName);
    if (!task && task.error().isNotExist()) {
        consoleLine("version-task.txt not exist, skip");
        return reportLeftAside(aside.recover(false));
    }
    const std::string versionTaskPath = joinPath({kTaskFileName});
    Result<platform::FileInfo> again = platform::statPath(versionTaskPath);
    if (!again) {
        if (again.error().isNotExist()) {
            consoleLine("version-task.txt not exist");
            return reportLeftAside(aside.recover(false));
        }
        return VersionStep{};
    }
    // What an interrupted run changed goes back before anything else, so
    // the package is applied again from its first entry.
    if (Status recovered = aside.recover(true); !recovered.ok()) {
        return notApplied(recovered.error());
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
    PackageTrust trust;
    if (VersionStep applied = applyPackage(versionZipPath, dest, aside, trust);
        applied.notApplied) {
        return applied;
    }
    consoleLine("extract versionZip success, remove version-task.txt");
    if (Status failed = platform::removeFile(versionTaskPath); !failed.ok()) {
        consoleLine("version-task.txt remove fail: " + failed.error().text());
        return extractionFailure(failed.error());
    }
    // Not a failure: the package is on the disk already, so a deletion that
    // a power cut takes back only has it applied once more; but what was set
    // aside stays until the deletion is on the disk too, for a package that
    // might still be put back.
    if (!platform::syncDirectory(dirPath(versionTaskPath)).ok()) {
        return VersionStep{};
    }
    recordAppliedRelease(dest, trust);
    return reportLeftAside(aside.discard());
}

}  // namespace velmora
