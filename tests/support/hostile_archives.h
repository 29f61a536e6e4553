#pragma once

// Archives crafted as an attacker who can place a version package would craft
// them, and the well-formed shapes they are told apart from.

#include <cstdint>
#include <string>

#include "tests/support/zip_builder.h"

namespace velmora {

namespace ziptest {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kCentralOffsetAt = 42;

inline void putLE(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline std::uint64_t getLE(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Where the central directory of an archive without comment begins.
inline std::size_t directoryOffset(const std::string& archive) {
    return getLE(archive, archive.size() - kEndRecordSize + 16, 4);
}

// One stored local entry listed twice in the central directory, with the
// signature of its local header damaged.
inline std::string sharedDataWithoutLocalSignature() {
    const std::string data(1000, 'x');
    ArchiveWriter writer;
    TestEntry entry{.name = "a.txt", .data = data, .method = kStored};
    writer.add(entry);
    writer.addCentral(entry, data.size(), data.size(), crcOf(data), 0);
    std::string bytes = writer.finish();
    bytes[0] = 'X';
    return bytes;
}

// An honest archive of two entries named alike, followed by a second central
// directory and end record in which both entries share the first one's data.
inline std::string decoyDirectory() {
    const std::string data(1000, 'x');
    ArchiveWriter writer;
    writer.add({.name = "a.txt", .data = data, .method = kStored});
    writer.add({.name = "a.txt", .data = data, .method = kStored});
    std::string honest = writer.finish();
    const std::size_t at = directoryOffset(honest);
    const std::size_t size = honest.size() - kEndRecordSize - at;
    std::string shared = honest.substr(at, size);
    putLE(shared, kCentralEntrySize + 5 + kCentralOffsetAt, 0, 4);
    std::string end = honest.substr(honest.size() - kEndRecordSize);
    putLE(end, 16, honest.size(), 4);
    return honest + shared + end;
}

// `archive` with a Zip64 end record and its locator before the end record;
// `narrowCount` is what the end record's own count fields then say.
inline std::string withZip64End(const std::string& archive, std::uint64_t narrowCount) {
    const std::size_t endAt = archive.size() - kEndRecordSize;
    const std::uint64_t count = getLE(archive, endAt + 10, 2);
    const std::uint64_t size = getLE(archive, endAt + 12, 4);
    const std::uint64_t offset = getLE(archive, endAt + 16, 4);
    std::string record(56, '\0');
    putLE(record, 0, 0x06064b50, 4);
    putLE(record, 4, 44, 8);
    putLE(record, 12, 45, 2);
    putLE(record, 14, 45, 2);
    putLE(record, 24, count, 8);
    putLE(record, 32, count, 8);
    putLE(record, 40, size, 8);
    putLE(record, 48, offset, 8);
    std::string locator(20, '\0');
    putLE(locator, 0, 0x07064b50, 4);
    putLE(locator, 8, endAt, 8);
    putLE(locator, 16, 1, 4);
    std::string end = archive.substr(endAt);
    putLE(end, 8, narrowCount, 2);
    putLE(end, 10, narrowCount, 2);
    putLE(end, 12, 0xFFFFFFFF, 4);
    putLE(end, 16, 0xFFFFFFFF, 4);
    return archive.substr(0, endAt) + record + locator + end;
}

}  // namespace ziptest

}  // namespace velmora
