#include "launcher/version_step.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/path.h"
#include "launcher/foreseen_start.h"
#include "launcher/package_check.h"
#include "launcher/package_trust.h"
#include "launcher/refused_package.h"
#include "launcher/undoable_extraction.h"
#include "launcher/upgrade_journal.h"
#include "platform/platform.h"
#include "startup/console_line.h"
#include "zip/reader.h"

namespace velmora {

namespace {

const char* const kTaskFileName = UpgradeJournal::kTaskFile;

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

// Files set aside by a package that was applied, left behind: the next
// start removes them, so the launcher goes on.
VersionStep reportLeftAside(const Status& dropped) {
    if (!dropped.ok()) {
        consoleLine("setaside remove fail: " + dropped.error().text());
    }
    return VersionStep{};
}

Error unreadableJournal(const JournalReading& reading) {
    return Error("setaside kept: " + reading.reason);
}

// With nothing pending, what the journal keeps has no package to be applied
// for: a proven version stays, and its originals go; one on probation keeps
// them until its start proves it or fails; a put-back one is kept for its
// binding, a journal that cannot be read for whoever looks.
VersionStep settleWithoutTask(UpgradeJournal& journal) {
    Result<JournalReading> reading = journal.recover();
    if (!reading) {
        consoleLine("putting back the replaced files failed: " + reading.error().text());
        return VersionStep{};
    }
    switch (reading->state) {
        case JournalState::proven:
            return reportLeftAside(journal.discard());
        case JournalState::unreadable:
            consoleLine(unreadableJournal(*reading).text());
            return VersionStep{};
        default:
            return VersionStep{};
    }
}

// The package as opened once: its digest, the check and the extraction all
// read the same bytes. The archive reads through the file where it lies.
struct OpenedPackage {
    std::unique_ptr<platform::InputFile> file;
    ZipArchive archive;
    JournalBinding binding;
};

Result<OpenedPackage> openPackage(const std::string& versionZipPath, std::string taskContent) {
    Result<platform::InputFile> opened = platform::openInputFile(versionZipPath);
    if (!opened) {
        return opened.error();
    }
    auto file = std::make_unique<platform::InputFile>(std::move(*opened));
    Result<platform::Sha256> digest = platform::sha256File(*file);
    if (!digest) {
        return digest.error();
    }
    Result<ZipArchive> archive = ZipArchive::open(*file);
    if (!archive) {
        return archive.error();
    }
    return OpenedPackage{std::move(file), std::move(*archive),
                         JournalBinding{std::move(taskContent), *digest}};
}

// Checked whole before the first write, so that a package that cannot be
// applied leaves the installation as it was; all or nothing once writing has
// begun, so that a failure the check cannot foresee (the disk's own) puts
// back what was replaced; synced before the task file goes, so that a power
// cut never finds the upgrade marked done while its files are still only in
// the cache.
VersionStep applyPackage(const OpenedPackage& package, const std::string& versionZipPath,
                         const std::string& dest, UpgradeJournal& journal) {
    // One step for the waits on files that a scanner holds for a moment.
    const platform::HoldBudget step;
    Result<PackageTrust> trust = checkPackageTrust(package.archive, dest);
    if (!trust) {
        return notApplied(trust.error());
    }
    Result<std::vector<std::string>> excluded = checkPackageAndStart(
        package.archive, siteOf(dest, versionZipPath), {platform::sameFile, standingOnDisk});
    if (!excluded) {
        return notApplied(excluded.error());
    }
    if (Status failed =
            extractUndoably(package.archive, dest, *excluded, package.binding,
                            trust->release ? trust->release->text() : std::string(), journal);
        !failed.ok()) {
        return notApplied(failed.error());
    }
    return VersionStep{};
}

// What the journal keeps, judged against the pending package: a journal
// of another package is never put back over this one.
enum class Pending { apply, appliedAlready, refused };

Result<Pending> judgeJournal(UpgradeJournal& journal, const JournalReading& reading,
                             const JournalBinding& binding) {
    const bool same = reading.binding == binding;
    switch (reading.state) {
        case JournalState::none:
            return Pending::apply;
        case JournalState::applied:
        case JournalState::proven:
            if (same) {
                return Pending::appliedAlready;
            }
            break;
        case JournalState::putBack:
            if (same) {
                return Pending::refused;
            }
            break;
        default:
            return unreadableJournal(reading);
    }
    if (Status dropped = journal.discard(); !dropped.ok()) {
        return dropped.error();
    }
    return Pending::apply;
}

}  // namespace

Result<VersionStep> checkAndUnzipVersionFile(const std::string& dest) {
    UpgradeJournal journal(dest);
    Result<platform::FileInfo> task = platform::statPath(kTaskFileName);
    if (!task && task.error().isNotExist()) {
        consoleLine("version-task.txt not exist, skip");
        return settleWithoutTask(journal);
    }
    const std::string versionTaskPath = joinPath({kTaskFileName});
    Result<platform::FileInfo> again = platform::statPath(versionTaskPath);
    if (!again) {
        if (again.error().isNotExist()) {
            consoleLine("version-task.txt not exist");
            return settleWithoutTask(journal);
        }
        return VersionStep{};
    }
    // What an interrupted run changed goes back before anything else, so
    // the package is applied again from its first entry.
    Result<JournalReading> recovered = journal.recover();
    if (!recovered) {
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
    Result<OpenedPackage> package = openPackage(versionZipPath, std::move(*content));
    if (!package) {
        return notApplied(package.error());
    }
    Result<Pending> pending = judgeJournal(journal, *recovered, package->binding);
    if (!pending) {
        return notApplied(pending.error());
    }
    if (*pending == Pending::refused) {
        return notApplied(*refusalOf(*recovered, package->binding));
    }
    if (*pending == Pending::apply) {
        if (VersionStep applied = applyPackage(*package, versionZipPath, dest, journal);
            applied.notApplied) {
            return applied;
        }
    }
    consoleLine("extract versionZip success, remove version-task.txt");
    if (Status failed = platform::removeFile(versionTaskPath); !failed.ok()) {
        consoleLine("version-task.txt remove fail: " + failed.error().text());
        return extractionFailure(failed.error());
    }
    // Not a failure: the package is on the disk already and the journal
    // says so, so a deletion that a power cut takes back only has the task
    // file deleted once more. What was set aside stays: the new version is
    // on probation until its first start proves it.
    (void)platform::syncDirectory(dirPath(versionTaskPath));
    return VersionStep{};
}

}  // namespace velmora
