#include "launcher/version_step.h"

#include <vector>

#include "base/path.h"
#include "launcher/own_executable.h"
#include "launcher/set_aside.h"
#include "launcher/undoable_extraction.h"
#include "platform/platform.h"
#include "startup/console_line.h"
#include "zip/reader.h"

namespace velmora {

namespace {

const char* const kTaskFileName = SetAside::kTaskFile;

// "launcher.exe" at the top, and whatever else would land on this very file.
std::vector<std::string> exclusionsFor(const ZipArchive& archive, const std::string& dest) {
    std::vector<std::string> excluded = {"launcher.exe"};
    Result<std::string> self = platform::executablePath();
    if (!self) {
        return excluded;
    }
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive.entries()) {
        names.push_back(entry.name);
    }
    for (const std::string& name :
         entriesNamingFile(names, dest, *self, nativePathStyle(), platform::sameFile)) {
        excluded.push_back(name);
    }
    return excluded;
}

Error extractionFailure(const Error& err) {
    return Error::wrap("failed to extract versionZip: ", err);
}

// Files set aside by a package that was marked done, left behind: the next
// start removes them, so the launcher goes on.
Status reportLeftAside(const Status& dropped) {
    if (!dropped.ok()) {
        consoleLine("setaside remove fail: " + dropped.error().text());
    }
    return {};
}

Status applyPendingVersion(const std::string& dest) {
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
        return {};
    }
    // What an interrupted run changed goes back before anything else, so
    // the package is applied again from its first entry.
    if (Status recovered = aside.recover(true); !recovered.ok()) {
        return extractionFailure(recovered.error());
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
        return {};
    }

    consoleLine("extracting versionZip to " + dest);
    // Opened once: the exclusions, the layout check and the extraction all
    // see the same archive.
    Result<ZipArchive> archive = ZipArchive::open(versionZipPath);
    if (!archive) {
        return extractionFailure(archive.error());
    }
    // Synced before the task file goes: a power cut must never find the
    // upgrade marked done while its files are still only in the cache.
    if (Status failed = extractUndoably(*archive, dest, exclusionsFor(*archive, dest), aside);
        !failed.ok()) {
        return extractionFailure(failed.error());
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
        return {};
    }
    return reportLeftAside(aside.discard());
}

}  // namespace

Status checkAndUnzipVersionFile(const std::string& dest) {
    // The installed version starts all the same: it is what fetches a
    // package that can be applied.
    if (Status failed = applyPendingVersion(dest); !failed.ok()) {
        consoleLine("err:  " + failed.error().text());
    }
    return {};
}

}  // namespace velmora
