// Applies a version package over a directory as the launcher's version step
// does: checked against the installation and the next start foreseen on the
// version it leaves, then all or nothing (foreseen); only checked, then all
// or nothing (checked); all or nothing without a check, bound to the
// package's digest, its replaced files set aside and dropped once done
// (undoable); or only synced to the disk, or
// left to the system's cache, as the step was before. Prints how long that
// took in milliseconds, and for the checked modes first how long the check
// took. bench/version_step.py builds the package and runs it on both targets.
//
//   version_step_bench PACKAGE DEST foreseen|checked|undoable|synced|cached

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "launcher/foreseen_start.h"
#include "launcher/package_check.h"
#include "launcher/undoable_extraction.h"
#include "launcher/upgrade_journal.h"
#include "platform/platform.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace {

using namespace velmora;  // NOLINT(google-build-using-namespace)

using Clock = std::chrono::steady_clock;

std::string millisecondsSince(Clock::time_point start) {
    return std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// The exclusions the check gives, or without a check the launcher's own.
Result<std::vector<std::string>> check(std::string_view mode, const ZipArchive& archive,
                                       const std::string& package, const std::string& dest) {
    const PackageSite site{dest,
                           nativePathStyle(),
                           std::nullopt,
                           {package, joinPath({dest, UpgradeJournal::kTaskFile})}};
    const SiteProbes probes{platform::sameFile, standingOnDisk};
    if (mode == "foreseen") {
        return checkPackageAndStart(archive, site, probes);
    }
    if (mode == "checked") {
        return checkPackage(archive, site, probes);
    }
    return std::vector<std::string>{"launcher.exe"};
}

// As the launcher does: the package's digest binds the journal to it, read
// through the same handle the check and the extraction read.
Status applyUndoably(std::string_view mode, const std::string& package, const std::string& dest) {
    const Clock::time_point start = Clock::now();
    Result<platform::InputFile> file = platform::openInputFile(package);
    if (!file) {
        return file.error();
    }
    Result<platform::Sha256> digest = platform::sha256File(*file);
    if (!digest) {
        return digest.error();
    }
    Result<ZipArchive> archive = ZipArchive::open(*file);
    if (!archive) {
        return archive.error();
    }
    Result<std::vector<std::string>> excluded = check(mode, *archive, package, dest);
    if (!excluded) {
        return excluded.error();
    }
    if (mode != "undoable") {
        platform::writeStdout(millisecondsSince(start) + " ");
    }
    UpgradeJournal journal(dest);
    const JournalBinding binding{package, *digest};
    if (Status applied = extractUndoably(*archive, dest, *excluded, binding, {}, journal);
        !applied.ok()) {
        return applied;
    }
    return journal.discard();
}

Status apply(std::string_view mode, const std::string& package, const std::string& dest) {
    if (mode == "undoable" || mode == "checked" || mode == "foreseen") {
        return applyUndoably(mode, package, dest);
    }
    const Durability durability = mode == "synced" ? Durability::synced : Durability::cached;
    return unzip(package, dest, {"launcher.exe"}, durability);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 4 ? argv[3] : "";
    if (mode != "foreseen" && mode != "checked" && mode != "undoable" && mode != "synced" &&
        mode != "cached") {
        platform::writeStderr(
            "usage: version_step_bench PACKAGE DEST foreseen|checked|undoable|synced|cached\n");
        return 2;
    }
    const Clock::time_point start = Clock::now();
    if (Status failed = apply(mode, argv[1], argv[2]); !failed.ok()) {
        platform::writeStderr(failed.error().text() + "\n");
        return 1;
    }
    platform::writeStdout(millisecondsSince(start) + "\n");
    return 0;
}
