/*
 * Checks the entries of an archive against their local headers before libzip reads it.
 * checkArchiveLayout finds, reads and parses the central directory, then hands the entries to
 * EntryCheck, which works in passes: the fixed part of each header yields an extent, the extents
 * are compared with one another, and only then are names and sizes compared. One ArchiveBytes
 * serves all these reads, and what it holds at the end goes out with the layout. Offsets in the
 * directory count from the start of the ZIP, extents from the start of the file.
 */
#include "zip/entry_layout.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/format.h"
#include "zip/end_record.h"

namespace velmora {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
// A 32-bit size field with this value says that the real size stands in the Zip64 extra field.
constexpr std::uint64_t kSaturated32 = 0xFFFFFFFF;

// The fixed part of a local header, kept while the extents are compared.
struct LocalHeader {
    std::string fixed;
    // Both lengths come from the local header itself, since its extra field may be longer or
    // shorter than the directory's.
    std::uint64_t nameLength = 0;
    std::uint64_t extraLength = 0;
};

Error refusal(const std::string& path, const std::string& reason) {
    return Error("open " + path + ": " + reason);
}

// Holds only references, so the bytes, the place and the path must outlive it.
class EntryCheck {
  public:
    EntryCheck(ArchiveBytes& bytes, const DirectoryPlace& place, const std::string& path)
        : bytes_(bytes), place_(place), path_(path) {}

    Result<std::vector<Extent>> check(const std::vector<CentralEntry>& entries) {
        std::vector<LocalHeader> headers;
        std::vector<Extent> extents;
        for (const CentralEntry& entry : entries) {
            Result<LocalHeader> header = fixedPart(entry);
            if (!header) {
                return header.error();
            }
            Result<Extent> extent = extentOf(entry, *header);
            if (!extent) {
                return extent.error();
            }
            headers.push_back(std::move(*header));
            extents.push_back(*extent);
        }
        if (Status apart = disjoint(entries, extents); !apart.ok()) {
            return apart.error();
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (Status same = matches(entries[i], headers[i]); !same.ok()) {
                return same.error();
            }
        }
        return extents;
    }

  private:
    Result<LocalHeader> fixedPart(const CentralEntry& entry) {
        std::optional<std::string> fixed;
        // Subtracting keeps a huge offset from wrapping around in a sum; it relies on the ZIP
        // starting no later than the file's end.
        if (entry.localOffset <= bytes_.size() - place_.start) {
            fixed = bytes_.read(place_.start + entry.localOffset, kLocalHeaderSize);
        }
        if (!fixed || Fields(*fixed).u32(0) != kLocalSignature) {
            return refusal(path_, "local header of " + quoted(entry.name) + " is missing");
        }
        Fields fields(*fixed);
        return LocalHeader{*fixed, fields.u16(26), fields.u16(28)};
    }

    // Everything libzip reads for the entry lies before the directory.
    Result<Extent> extentOf(const CentralEntry& entry, const LocalHeader& header) const {
        // An entry at offset 100 with a name of 5 bytes and no extra field has its header end at
        // 135; with 65 bytes of data it needs the directory to start at 200 or later.
        std::uint64_t headerEnd =
            entry.localOffset + kLocalHeaderSize + header.nameLength + header.extraLength;
        // The first comparison keeps the subtraction in the second from going below zero.
        if (entry.compressedSize > place_.offset ||
            headerEnd > place_.offset - entry.compressedSize) {
            return refusal(path_,
                           "data of " + quoted(entry.name) + " runs into the central directory");
        }
        return Extent{place_.start + entry.localOffset,
                      place_.start + headerEnd + entry.compressedSize};
    }

    Status disjoint(const std::vector<CentralEntry>& entries,
                    const std::vector<Extent>& extents) const {
        // Positions are sorted instead of the extents, which must stay in step with the entries.
        std::vector<std::size_t> order(extents.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return extents[a].begin < extents[b].begin;
        });
        for (std::size_t i = 1; i < order.size(); ++i) {
            // Comparing neighbours is enough: when each extent begins at or after the end of the
            // one before it, no two further apart can meet. An end equal to the next begin passes,
            // so 0 to 135 and 135 to 200 are apart.
            if (extents[order[i]].begin < extents[order[i - 1]].end) {
                return refusal(path_, "entries " + quoted(entries[order[i - 1]].name) + " and " +
                                          quoted(entries[order[i]].name) + " overlap");
            }
        }
        return {};
    }

    // Read only once the extents are known apart, so each byte is read once.
    Status matches(const CentralEntry& entry, const LocalHeader& header) const {
        std::optional<std::string> variable =
            bytes_.read(place_.start + entry.localOffset + kLocalHeaderSize,
                        header.nameLength + header.extraLength);
        Error mismatch = refusal(path_, "local header of " + quoted(entry.name) +
                                            " does not match the central directory");
        // The whole name is compared, so a local name that is merely a prefix of the listed one
        // fails too.
        if (!variable || std::string_view(*variable).substr(0, header.nameLength) != entry.name) {
            return mismatch;
        }
        Fields fields(header.fixed);
        // The name has been compared by now; only the comparison of sizes is skipped.
        if ((fields.u16(6) & kDataDescriptorFlag) != 0) {
            return {};  // its sizes follow the data
        }
        std::uint64_t size = fields.u32(22);
        std::uint64_t compressedSize = fields.u32(18);
        // A local Zip64 field holds both sizes whenever it is there.
        std::vector<std::uint64_t> wide =
            zip64Values(std::string_view(*variable).substr(header.nameLength), {true, true});
        // Each size is replaced on its own, the uncompressed one being first in the Zip64 field:
        // with 0xFFFFFFFF at byte 22 and 500 at byte 18, the size comes from wide[0] and the
        // compressed size stays 500.
        size = size == kSaturated32 ? wide[0] : size;
        compressedSize = compressedSize == kSaturated32 ? wide[1] : compressedSize;
        if (size != entry.size || compressedSize != entry.compressedSize) {
            return mismatch;
        }
        return {};
    }

    ArchiveBytes& bytes_;
    const DirectoryPlace& place_;
    const std::string& path_;
};

}  // namespace

Result<ArchiveLayout> checkArchiveLayout(zip_source* source, std::uint64_t size,
                                         const std::string& path) {
    ArchiveBytes bytes(source, size);
    Result<std::optional<DirectoryPlace>> place = findDirectory(bytes, path);
    if (!place) {
        return place.error();
    }
    ArchiveLayout layout;
    std::optional<std::string> directory;
    // Where no directory was found, the steps below fall through and the layout goes out with
    // `listed` false, which is not an error here.
    if (*place) {
        layout.start = (*place)->start;
        directory = bytes.read(layout.start + (*place)->offset, (*place)->size);
    }
    std::optional<std::vector<CentralEntry>> entries;
    if (directory) {
        entries = parseCentralDirectory(*directory, (*place)->count, (*place)->zip64);
        // Handed over after parsing, because the move takes the bytes out of `directory`; it is
        // held even when parsing gave no entries.
        bytes.hold(layout.start + (*place)->offset, std::move(*directory));
    }
    if (entries) {
        Result<std::vector<Extent>> extents = EntryCheck(bytes, **place, path).check(*entries);
        if (!extents) {
            return extents.error();
        }
        layout.listed = true;
        layout.entries = std::move(*entries);
        layout.extents = std::move(*extents);
    }
    layout.held = bytes.takeHeld();
    return layout;
}

}  // namespace velmora
