/*
 * Vets an extraction in two passes over the archive's entry list, the first over names and the
 * second over data. The name pass drops excluded entries and gives the others a target path; that
 * list then goes to the clash checks and is not used again. The data pass walks the archive's own
 * list once more, so both passes must skip by the same exclusion test. The first failure ends the
 * whole check and is what the caller gets.
 */
#include "zip/extraction_check.h"

#include <algorithm>

#include "base/format.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"

namespace velmora {

namespace {

constexpr std::size_t kReadChunk = std::size_t{256} * 1024;

// Stands in for a caller's sink; its OK status reports no failure, so the entry is still read for
// the reader's checks.
Status discard(const unsigned char* /*bytes*/, std::size_t /*size*/) {
    return {};
}

// Matches the whole stored name byte for byte: excluding "a/" leaves "a/b" in.
bool isExcluded(const ZipEntry& entry, const std::vector<std::string>& excludeFiles) {
    return std::find(excludeFiles.begin(), excludeFiles.end(), entry.name) != excludeFiles.end();
}

bool isDirectory(const ZipEntry& entry) {
    return entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir;
}

// Every entry that is not excluded, where the path guard lets it land.
Result<std::vector<PlacedEntry>> placeEntries(const ZipArchive& archive, std::string_view dest,
                                              PathStyle style,
                                              const std::vector<std::string>& excludeFiles) {
    std::vector<PlacedEntry> placed;
    for (const ZipEntry& entry : archive.entries()) {
        if (isExcluded(entry, excludeFiles)) {
            continue;
        }
        Result<std::string> target = entryTarget(dest, entry.name, style);
        if (!target) {
            return target.error();
        }
        // Seen here, it is refused before anything is written; left to the
        // extraction, it would make every directory the system lets it make
        // on the way down before failing.
        if (systemPathLength(*target, style) > style.longestPath) {
            return Error("the path of entry " + quoted(entry.name) +
                         " is longer than the system allows");
        }
        // Directories are placed too, since their names can clash, though their data is never
        // read.
        placed.push_back({entry.name, std::move(*target), isDirectory(entry)});
    }
    return placed;
}

Status readEveryFile(const ZipArchive& archive, const std::vector<std::string>& excludeFiles,
                     const EntryPieces& pieces) {
    std::vector<unsigned char> buffer(kReadChunk);
    const std::vector<ZipEntry>& entries = archive.entries();
    // `i` counts in the archive's full list, excluded entries included: with the first of three
    // files excluded, `pieces` sees indices 1 and 2.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isExcluded(entries[i], excludeFiles) || isDirectory(entries[i])) {
            continue;
        }
        // Calling an empty std::function would throw, hence the choice here.
        Status failed = pieces ? readEntry(archive, i, buffer,
                                           [&](const unsigned char* bytes, std::size_t size) {
                                               return pieces(i, bytes, size);
                                           })
                               : readEntry(archive, i, buffer, discard);
        if (!failed.ok()) {
            return failed;
        }
    }
    return {};
}

}  // namespace

Status checkExtraction(const ZipArchive& archive, std::string_view dest, PathStyle style,
                       const std::vector<std::string>& excludeFiles, const StandingProbe& tree,
                       const EntryPieces& pieces) {
    Result<std::vector<PlacedEntry>> placed = placeEntries(archive, dest, style, excludeFiles);
    if (!placed) {
        return placed.error();
    }
    if (Status agree = checkPackageNames(*placed, style); !agree.ok()) {
        return agree;
    }
    if (Status fits = checkNamesFitTree(*placed, dest, style, tree); !fits.ok()) {
        return fits;
    }
    return readEveryFile(archive, excludeFiles, pieces);
}

}  // namespace velmora
