#include "zip/unzip.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/path.h"
#include "platform/platform.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/inflating_ahead.h"
#include "zip/reader.h"

namespace velmora {

namespace {

constexpr unsigned kDirectoryPerm = 0777;
// Set-user-ID, set-group-ID and sticky bits from an archive are never given
// to a created file: what an archive says should not make a program run with
// another user's rights.
constexpr unsigned kCreatablePerm = 0777;

// Writes the pieces of one entry as they come; the bytes before a failed
// read are written, as a reader that fails there has handed them out.
Status copyData(InflatingAhead& inflated, platform::OutputFile& file) {
    for (;;) {
        const InflatingAhead::Piece& piece = inflated.next();
        if (Status written = file.write(piece.bytes.get(), piece.size); !written.ok()) {
            return written;
        }
        if (piece.last) {
            return piece.failure;
        }
    }
}

// Where the files of an extraction go when it must reach the disk; none when
// the system's cache will do.
using Syncing = std::optional<platform::DurableWrites>;

Status extractFile(InflatingAhead& inflated, const std::string& target, unsigned perm,
                   Syncing& syncing, const FileWritten& whenWritten) {
    if (Status parent = platform::makeDirs(dirPath(target), kDirectoryPerm); !parent.ok()) {
        return parent;
    }
    // A package applied again after an interrupted run finds the read-only
    // files that run wrote; they are rewritten like any other.
    Result<platform::OutputFile> file =
        platform::createOutputFile(target, perm & kCreatablePerm, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    // An entry whose data cannot be opened leaves the file empty.
    Status copied = copyData(inflated, *file);
    if (copied.ok() && whenWritten) {
        copied = whenWritten(target);
    }
    if (!copied.ok() || !syncing) {
        file->close();
        return copied;
    }
    syncing->nameWritten(target);
    return syncing->add(std::move(*file));
}

bool isExcluded(const std::string& name, const std::vector<std::string>& excludeFiles) {
    return std::find(excludeFiles.begin(), excludeFiles.end(), name) != excludeFiles.end();
}

bool isFileToWrite(const ZipEntry& entry, const std::vector<std::string>& excludeFiles) {
    return !isExcluded(entry.name, excludeFiles) &&
           !entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir;
}

// The entries whose data the extraction writes, in its order.
std::vector<std::size_t> filesToWrite(const std::vector<ZipEntry>& entries,
                                      const std::vector<std::string>& excludeFiles) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isFileToWrite(entries[i], excludeFiles)) {
            indices.push_back(i);
        }
    }
    return indices;
}

}  // namespace

Status unzip(const std::string& src, const std::string& dest,
             const std::vector<std::string>& excludeFiles, Durability durability) {
    Result<ZipArchive> archive = ZipArchive::open(src);
    if (!archive) {
        return archive.error();
    }
    return unzip(*archive, dest, excludeFiles, durability);
}

Status unzip(const ZipArchive& archive, const std::string& dest,
             const std::vector<std::string>& excludeFiles, Durability durability) {
    return unzip(archive, dest, excludeFiles, durability, FileWritten());
}

Status unzip(const ZipArchive& archive, const std::string& dest,
             const std::vector<std::string>& excludeFiles, Durability durability,
             const FileWritten& whenWritten) {
    // One step for the waits on files that a scanner holds for a moment; a
    // caller's own step, such as the version step, takes it in.
    const platform::HoldBudget step;
    Syncing syncing;
    if (durability == Durability::synced) {
        syncing.emplace(cleanPath(dest));
    }
    const std::vector<ZipEntry>& entries = archive.entries();
    // Only this thread writes, entry by entry in archive order, so what is
    // on disk at any failure is what a pass that inflates each entry as it
    // writes it leaves; what was inflated beyond that is dropped.
    InflatingAhead inflated(archive, filesToWrite(entries, excludeFiles));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        if (isExcluded(entry.name, excludeFiles)) {
            continue;
        }
        Result<std::string> target = entryTarget(dest, entry.name);
        if (!target) {
            return target.error();
        }
        EntryMode mode = entryMode(entry.madeBy, entry.externalAttributes, entry.name);
        if (mode.isDir) {
            // A directory that cannot be made shows at the first file below it.
            if (platform::makeDirs(*target, kDirectoryPerm).ok() && syncing) {
                syncing->nameWritten(*target);
            }
            continue;
        }
        if (Status failed = extractFile(inflated, *target, mode.perm, syncing, whenWritten);
            !failed.ok()) {
            return failed;
        }
    }
    return syncing ? syncing->sync() : Status{};
}

Result<std::vector<ExtractionTarget>> extractionTargets(
    const ZipArchive& archive, const std::string& dest,
    const std::vector<std::string>& excludeFiles) {
    std::vector<ExtractionTarget> targets;
    for (const ZipEntry& entry : archive.entries()) {
        if (isExcluded(entry.name, excludeFiles)) {
            continue;
        }
        Result<std::string> target = entryTarget(dest, entry.name);
        if (!target) {
            return target.error();
        }
        const bool isDir = entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir;
        targets.push_back(ExtractionTarget{entry.name, std::move(*target), isDir});
    }
    return targets;
}

}  // namespace velmora
