// Applies a version package over a directory as the launcher's version step
// does: all or nothing, bound to the package's digest, its replaced files set
// aside and dropped once done (undoable); or only synced to the disk, or left
// to the system's cache, as the step was before. Prints how long that took in
// milliseconds. bench/version_step.py builds the package and runs it on both
// targets.
//
//   version_step_bench PACKAGE DEST undoable|synced|cached

#include <chrono>
#include <string>
#include <string_view>

#include "launcher/undoable_extraction.h"
#include "launcher/upgrade_journal.h"
#include "platform/platform.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace {

using namespace velmora;  // NOLINT(google-build-using-namespace)

// As the launcher does: the package's digest binds the journal to it, read
// through the same handle the extraction reads.
Status applyUndoably(const std::string& package, const std::string& dest) {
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
    UpgradeJournal journal(dest);
    const JournalBinding binding{package, *digest};
    if (Status applied = extractUndoably(*archive, dest, {"launcher.exe"}, binding, journal);
        !applied.ok()) {
        return applied;
    }
    return journal.discard();
}

Status apply(std::string_view mode, const std::string& package, const std::string& dest) {
    if (mode == "undoable") {
        return applyUndoably(package, dest);
    }
    const Durability durability = mode == "synced" ? Durability::synced : Durability::cached;
    return unzip(package, dest, {"launcher.exe"}, durability);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 4 ? argv[3] : "";
    if (mode != "undoable" && mode != "synced" && mode != "cached") {
        platform::writeStderr("usage: version_step_bench PACKAGE DEST undoable|synced|cached\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (Status failed = apply(mode, argv[1], argv[2]); !failed.ok()) {
        platform::writeStderr(failed.error().text() + "\n");
        return 1;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    platform::writeStdout(
        std::to_string(std::chrono::duration<double, std::milli>(elapsed).count()) + "\n");
    return 0;
}
