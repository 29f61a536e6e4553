#include "zip/entry_layout.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/format.h"

namespace velmora {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EndSize = 56;
constexpr std::uint64_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint64_t kSaturated32 = 0xFFFFFFFF;

// Little-endian fields of `bytes`, read as zero where they would run past its
// end, so a truncated record fails a later comparison instead of the read.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t at(std::uint64_t offset, int width) const {
        std::uint64_t value = 0;
        if (offset > bytes_.size() || bytes_.size() - offset < static_cast<std::uint64_t>(width)) {
            return 0;
        }
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[offset + i]);
        }
        return value;
    }
    std::uint64_t u16(std::uint64_t offset) const { return at(offset, 2); }
    std::uint64_t u32(std::uint64_t offset) const { return at(offset, 4); }
    std::uint64_t u64(std::uint64_t offset) const { return at(offset, 8); }

  private:
    std::string_view bytes_;
};

// Reads of the archive's bytes at given offsets, through the source the
// archive itself reads from. libzip seeks before each of its own reads.
class ArchiveBytes {
  public:
    explicit ArchiveBytes(zip_source_t* source) : source_(source) {
        if (zip_source_seek(source_, 0, SEEK_END) == 0) {
            zip_int64_t end = zip_source_tell(source_);
            size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }

    std::uint64_t size() const { return size_; }

    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const {
        if (offset > size_ || length > size_ - offset) {
            return std::nullopt;
        }
        std::string bytes(length, '\0');
        if (zip_source_seek(source_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) {
            return std::nullopt;
        }
        std::uint64_t done = 0;
        while (done < length) {
            zip_int64_t got = zip_source_read(source_, bytes.data() + done, length - done);
            if (got <= 0) {
                return std::nullopt;
            }
            done += static_cast<std::uint64_t>(got);
        }
        return bytes;
    }

  private:
    zip_source_t* source_;
    std::uint64_t size_ = 0;
};

struct CentralEntry {
    std::string name;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

struct CentralDirectory {
    std::uint64_t offset = 0;
    std::vector<CentralEntry> entries;
};

// The values of a Zip64 extended-information field, in its order: each one
// present only where the fixed field is saturated (`present`).
std::vector<std::uint64_t> zip64Values(std::string_view extra, const std::vector<bool>& present) {
    Fields fields(extra);
    for (std::uint64_t at = 0; at + 4 <= extra.size();) {
        std::uint64_t id = fields.u16(at);
        std::uint64_t length = fields.u16(at + 2);
        if (id == kZip64ExtraId) {
            std::vector<std::uint64_t> values;
            std::uint64_t next = at + 4;
            for (bool here : present) {
                values.push_back(here ? fields.u64(next) : 0);
                next += here ? 8 : 0;
            }
            return values;
        }
        at += 4 + length;
    }
    return std::vector<std::uint64_t>(present.size(), 0);
}

std::optional<CentralEntry> parseCentralEntry(std::string_view directory, std::uint64_t& at) {
    Fields fields(directory.substr(std::min<std::uint64_t>(at, directory.size())));
    if (fields.u32(0) != kCentralSignature) {
        return std::nullopt;
    }
    std::uint64_t nameLength = fields.u16(28);
    std::uint64_t extraLength = fields.u16(30);
    std::uint64_t commentLength = fields.u16(32);
    std::uint64_t end = at + kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (end > directory.size()) {
        return std::nullopt;
    }
    CentralEntry entry;
    entry.name = std::string(directory.substr(at + kCentralHeaderSize, nameLength));
    entry.compressedSize = fields.u32(20);
    entry.size = fields.u32(24);
    entry.localOffset = fields.u32(42);
    std::vector<std::uint64_t> wide =
        zip64Values(directory.substr(at + kCentralHeaderSize + nameLength, extraLength),
                    {entry.size == kSaturated32, entry.compressedSize == kSaturated32,
                     entry.localOffset == kSaturated32});
    entry.size = entry.size == kSaturated32 ? wide[0] : entry.size;
    entry.compressedSize = entry.compressedSize == kSaturated32 ? wide[1] : entry.compressedSize;
    entry.localOffset = entry.localOffset == kSaturated32 ? wide[2] : entry.localOffset;
    at = end;
    return entry;
}

// Where the end record at `endOffset` puts the central directory: a Zip64
// end record, found through its locator just before, takes precedence.
struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

DirectoryPlace placeOf(const ArchiveBytes& bytes, std::string_view end, std::uint64_t endOffset) {
    Fields fields(end);
    DirectoryPlace place{fields.u32(16), fields.u32(12), fields.u16(10)};
    if (endOffset < kZip64LocatorSize) {
        return place;
    }
    std::optional<std::string> locator =
        bytes.read(endOffset - kZip64LocatorSize, kZip64LocatorSize);
    if (!locator || Fields(*locator).u32(0) != kZip64LocatorSignature) {
        return place;
    }
    std::optional<std::string> record = bytes.read(Fields(*locator).u64(8), kZip64EndSize);
    if (!record || Fields(*record).u32(0) != kZip64EndSignature) {
        return place;
    }
    Fields wide(*record);
    return {wide.u64(48), wide.u64(40), wide.u64(32)};
}

// The reader lists a name with its NUL bytes turned into spaces.
bool sameNames(const std::vector<CentralEntry>& parsed, const std::vector<ZipEntry>& listed) {
    return parsed.size() == listed.size() &&
           std::equal(parsed.begin(), parsed.end(), listed.begin(),
                      [](const CentralEntry& a, const ZipEntry& b) {
                          std::string name = a.name;
                          std::replace(name.begin(), name.end(), '\0', ' ');
                          return name == b.name;
                      });
}

// The central directory the reader listed: end records are tried from the
// archive's end backwards, as a comment may hold their signature, and the one
// whose directory lists the same names is taken.
std::optional<CentralDirectory> findDirectory(const ArchiveBytes& bytes,
                                              const std::vector<ZipEntry>& listed) {
    std::uint64_t tailLength = std::min(bytes.size(), kEndSize + kLongestComment);
    std::uint64_t tailOffset = bytes.size() - tailLength;
    std::optional<std::string> tail = bytes.read(tailOffset, tailLength);
    if (!tail || tailLength < kEndSize) {
        return std::nullopt;
    }
    for (std::uint64_t at = tailLength - kEndSize + 1; at-- > 0;) {
        std::string_view end = std::string_view(*tail).substr(at);
        if (Fields(end).u32(0) != kEndSignature) {
            continue;
        }
        DirectoryPlace place = placeOf(bytes, end, tailOffset + at);
        if (place.count != listed.size()) {
            continue;
        }
        std::optional<std::string> directory = bytes.read(place.offset, place.size);
        if (!directory) {
            continue;
        }
        CentralDirectory found{place.offset, {}};
        std::uint64_t next = 0;
        while (found.entries.size() < place.count) {
            std::optional<CentralEntry> entry = parseCentralEntry(*directory, next);
            if (!entry) {
                break;
            }
            found.entries.push_back(std::move(*entry));
        }
        if (sameNames(found.entries, listed)) {
            return found;
        }
    }
    return std::nullopt;
}

// The bytes an entry occupies: its local header through its compressed data.
struct Extent {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    const std::string* name = nullptr;
};

enum class LocalHeader { unreadable, mismatch, matches };

LocalHeader readLocalHeader(const ArchiveBytes& bytes, const CentralEntry& entry, Extent& extent) {
    std::optional<std::string> fixed = bytes.read(entry.localOffset, kLocalHeaderSize);
    if (!fixed || Fields(*fixed).u32(0) != kLocalSignature) {
        return LocalHeader::unreadable;
    }
    Fields fields(*fixed);
    std::uint64_t nameLength = fields.u16(26);
    std::uint64_t extraLength = fields.u16(28);
    std::optional<std::string> variable =
        bytes.read(entry.localOffset + kLocalHeaderSize, nameLength + extraLength);
    if (!variable) {
        return LocalHeader::unreadable;
    }
    if (std::string_view(*variable).substr(0, nameLength) != entry.name) {
        return LocalHeader::mismatch;
    }
    extent.begin = entry.localOffset;
    extent.end = entry.localOffset + kLocalHeaderSize + nameLength + extraLength;
    if ((fields.u16(6) & kDataDescriptorFlag) != 0) {
        return LocalHeader::matches;  // its sizes follow the data
    }
    std::uint64_t size = fields.u32(22);
    std::uint64_t compressedSize = fields.u32(18);
    // A local Zip64 field holds both sizes whenever it is there.
    std::vector<std::uint64_t> wide =
        zip64Values(std::string_view(*variable).substr(nameLength), {true, true});
    size = size == kSaturated32 ? wide[0] : size;
    compressedSize = compressedSize == kSaturated32 ? wide[1] : compressedSize;
    return size == entry.size && compressedSize == entry.compressedSize ? LocalHeader::matches
                                                                        : LocalHeader::mismatch;
}

Error layoutError(const std::string& path, const std::string& reason) {
    return Error("open " + path + ": " + reason);
}

}  // namespace

Status checkEntryLayout(zip_source* source, const std::string& path,
                        const std::vector<ZipEntry>& entries) {
    if (entries.empty()) {
        return {};
    }
    ArchiveBytes bytes(source);
    std::optional<CentralDirectory> directory = findDirectory(bytes, entries);
    if (!directory) {
        return layoutError(path, "inconsistent central directory");
    }
    std::vector<Extent> extents;
    for (const CentralEntry& entry : directory->entries) {
        Extent extent{.name = &entry.name};
        switch (readLocalHeader(bytes, entry, extent)) {
            case LocalHeader::unreadable:
                continue;
            case LocalHeader::mismatch:
                return layoutError(path, "local header of " + quoted(entry.name) +
                                             " does not match the central directory");
            case LocalHeader::matches:
                break;
        }
        if (entry.compressedSize > directory->offset ||
            extent.end > directory->offset - entry.compressedSize) {
            return layoutError(
                path, "data of " + quoted(entry.name) + " runs into the central directory");
        }
        extent.end += entry.compressedSize;
        extents.push_back(extent);
    }
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].begin < extents[i - 1].end) {
            return layoutError(path, "entries " + quoted(*extents[i - 1].name) + " and " +
                                         quoted(*extents[i].name) + " overlap");
        }
    }
    return {};
}

}  // namespace velmora
