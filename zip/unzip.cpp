#include "zip/unzip.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/path.h"
#include "platform/platform.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/reader.h"

namespace velmora {

namespace {

constexpr unsigned kDirectoryPerm = 0777;
// Set-user-ID, set-group-ID and sticky bits from an archive are never given
// to a created file: what an archive says should not make a program run with
// another user's rights.
constexpr unsigned kCreatablePerm = 0777;
constexpr std::size_t kCopyChunk = std::size_t{256} * 1024;

Status copyData(ZipEntryStream& data, platform::OutputFile& file,
                std::vector<unsigned char>& buffer) {
    for (;;) {
        Result<std::size_t> got = data.read(buffer.data(), buffer.size());
        if (!got) {
            return got.error();
        }
        if (*got == 0) {
            return {};
        }
        if (Status written = file.write(buffer.data(), *got); !written.ok()) {
            return written;
        }
    }
}

// Where the files of an extraction go when it must reach the disk; none when
// the system's cache will do.
using Syncing = std::optional<platform::DurableWrites>;

Status extractFile(const ZipArchive& archive, std::size_t index, const std::string& target,
                   unsigned perm, std::vector<unsigned char>& buffer, Syncing& syncing) {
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
    Result<ZipEntryStream> data = archive.openEntry(index);
    if (!data) {
        return data.error();
    }
    Status copied = copyData(*data, *file, buffer);
    if (!copied.ok() || !syncing) {
        file->close();
        data->close();
        return copied;
    }
    data->close();
    syncing->nameWritten(target);
    return syncing->add(std::move(*file));
}

bool isExcluded(const std::string& name, const std::vector<std::string>& excludeFiles) {
    return std::find(excludeFiles.begin(), excludeFiles.end(), name) != excludeFiles.end();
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
    std::vector<unsigned char> buffer(kCopyChunk);
    Syncing syncing;
    if (durability == Durability::synced) {
        syncing.emplace(cleanPath(dest));
    }
    const std::vector<ZipEntry>& entries = archive.entries();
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
        if (Status failed = extractFile(archive, i, *target, mode.perm, buffer, syncing);
            !failed.ok()) {
            return failed;
        }
    }
    return syncing ? syncing->sync() : Status{};
}

}  // namespace velmora
