/*
 * Parses the bytes of a ZIP central directory into entries, front to back. `parseCentralDirectory`
 * calls `parseEntry` in a loop, and `at`, passed by reference, carries the position from one
 * header to the next. Sizes and offsets that do not fit 32 bits are taken from the entry's extra
 * fields through `zip64Values`. One bad header, or a count that does not match, discards the whole
 * result.
 */
#include "zip/central_directory.h"

#include "zip/archive_bytes.h"

namespace velmora {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint64_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint64_t kNarrowCountRange = 0x10000;

std::optional<CentralEntry> parseEntry(std::string_view directory, std::uint64_t& at) {
    std::string_view rest = directory.substr(at);
    Fields fields(rest);
    if (rest.size() < kCentralHeaderSize || fields.u32(0) != kCentralSignature) {
        return std::nullopt;
    }
    std::uint64_t nameLength = fields.u16(28);
    std::uint64_t extraLength = fields.u16(30);
    std::uint64_t commentLength = fields.u16(32);
    std::uint64_t length = kCentralHeaderSize + nameLength + extraLength + commentLength;
    // Must come before the name and extra field are cut out: `substr` throws when its start lies
    // past the end.
    if (length > rest.size()) {
        return std::nullopt;
    }
    CentralEntry entry;
    entry.name = std::string(rest.substr(kCentralHeaderSize, nameLength));
    entry.method = static_cast<std::uint16_t>(fields.u16(10));
    entry.crc32 = static_cast<std::uint32_t>(fields.u32(16));
    entry.compressedSize = fields.u32(20);
    entry.size = fields.u32(24);
    entry.localOffset = fields.u32(42);
    // The flags follow the order in which Zip64 stores the values: size, compressed size, offset.
    // If only size and offset are saturated, size is the first eight bytes and offset the next
    // eight, as an absent value takes no room.
    std::vector<std::uint64_t> wide =
        zip64Values(rest.substr(kCentralHeaderSize + nameLength, extraLength),
                    {entry.size == kSaturated32, entry.compressedSize == kSaturated32,
                     entry.localOffset == kSaturated32});
    entry.size = entry.size == kSaturated32 ? wide[0] : entry.size;
    entry.compressedSize = entry.compressedSize == kSaturated32 ? wide[1] : entry.compressedSize;
    entry.localOffset = entry.localOffset == kSaturated32 ? wide[2] : entry.localOffset;
    at += length;
    return entry;
}

}  // namespace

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
        // Skips the four bytes of id and length too, so even an empty field moves the loop on.
        at += 4 + length;
    }
    return std::vector<std::uint64_t>(present.size(), 0);
}

std::optional<std::vector<CentralEntry>> parseCentralDirectory(std::string_view directory,
                                                               std::uint64_t count, bool zip64) {
    std::vector<CentralEntry> entries;
    for (std::uint64_t at = 0; at < directory.size();) {
        std::optional<CentralEntry> entry = parseEntry(directory, at);
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
    }
    // Without Zip64, 70000 entries are recorded as 4464, which is 70000 less 65536.
    bool counted = zip64 ? entries.size() == count
                         : entries.size() >= count && entries.size() % kNarrowCountRange == count;
    if (!counted) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace velmora
