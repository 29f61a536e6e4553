#pragma once

// Archives crafted byte by byte for the extraction tests, so that made-by
// systems, attributes, methods and checksums can be whatever a case needs.

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace velmora {

namespace ziptest {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint8_t kUnix = 3;
constexpr std::uint32_t kRegularFile = 0100000;
constexpr std::uint32_t kDirectory = 0040000;

inline std::uint32_t unixAttributes(std::uint32_t mode) {
    return mode << 16;
}

struct TestEntry {
    std::string name{};
    std::string data{};
    std::uint16_t method = kDeflated;
    std::uint8_t madeBy = kUnix;
    std::uint32_t externalAttributes = unixAttributes(kRegularFile | 0644);
    std::optional<std::uint32_t> crc32{};  // the data's own when absent
    bool zip64 = false;                    // sizes in a Zip64 extra field
};

// Bit by bit, so that the reader's own CRC-32 is checked against another one.
inline std::uint32_t crcOf(const std::string& data, std::uint32_t crc = 0) {
    crc = ~crc;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// Raw deflate, as ZIP stores it. A piece that is not `last` ends on a byte
// boundary with a full flush, so that it can be repeated.
inline std::string deflateRaw(const std::string& data, bool last = true) {
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    std::string out(data.size() + data.size() / 8 + 1024, '\0');
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<std::uint32_t>(data.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    isal_deflate(&stream);
    out.resize(stream.total_out);
    return out;
}

class ArchiveWriter {
  public:
    // An entry whose compressed bytes, size and CRC-32 are given as they are.
    void addRaw(const TestEntry& entry, const std::string& stored, std::uint64_t size,
                std::uint32_t crc) {
        std::uint64_t offset = bytes_.size();
        bool zip64 = entry.zip64;
        std::string extra = zip64 ? zip64Extra(size, stored.size(), std::nullopt) : "";
        put32(bytes_, 0x04034b50);
        header(bytes_, entry, crc, zip64 ? 0xFFFFFFFF : stored.size(), zip64 ? 0xFFFFFFFF : size,
               extra.size());
        bytes_ += entry.name + extra + stored;
        addCentral(entry, stored.size(), size, crc, offset);
    }

    // A central entry alone, whose data is said to lie at `offset`: the local
    // entry of another, or a place inside one.
    void addCentral(const TestEntry& entry, std::uint64_t compressed, std::uint64_t size,
                    std::uint32_t crc, std::uint64_t offset) {
        bool zip64 = entry.zip64;
        std::string centralExtra = zip64 ? zip64Extra(size, compressed, offset) : "";
        put32(central_, 0x02014b50);
        put16(central_, static_cast<std::uint16_t>((entry.madeBy << 8) | 45));
        header(central_, entry, crc, zip64 ? 0xFFFFFFFF : compressed, zip64 ? 0xFFFFFFFF : size,
               centralExtra.size());
        put16(central_, 0);  // comment
        put16(central_, 0);  // disk
        put16(central_, 0);  // internal attributes
        put32(central_, entry.externalAttributes);
        put32(central_, zip64 ? 0xFFFFFFFF : offset);
        central_ += entry.name + centralExtra;
        ++count_;
    }

    // Where the next local entry will begin.
    std::uint64_t nextOffset() const { return bytes_.size(); }

    void add(const TestEntry& entry) {
        std::string stored = entry.method == kDeflated ? deflateRaw(entry.data) : entry.data;
        addRaw(entry, stored, entry.data.size(), entry.crc32.value_or(crcOf(entry.data)));
    }

    std::string finish() const {
        std::string out = bytes_ + central_;
        put32(out, 0x06054b50);
        put32(out, 0);
        put16(out, static_cast<std::uint16_t>(count_));
        put16(out, static_cast<std::uint16_t>(count_));
        put32(out, central_.size());
        put32(out, bytes_.size());
        put16(out, 0);
        return out;
    }

  private:
    static void put16(std::string& out, std::uint64_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    static void put32(std::string& out, std::uint64_t v) {
        put16(out, v & 0xFFFF);
        put16(out, (v >> 16) & 0xFFFF);
    }
    static void put64(std::string& out, std::uint64_t v) {
        put32(out, v & 0xFFFFFFFF);
        put32(out, v >> 32);
    }

    static std::string zip64Extra(std::uint64_t size, std::uint64_t compressed,
                                  std::optional<std::uint64_t> offset) {
        std::string extra;
        put16(extra, 0x0001);
        put16(extra, offset ? 24 : 16);
        put64(extra, size);
        put64(extra, compressed);
        if (offset) {
            put64(extra, *offset);
        }
        return extra;
    }

    // The fields local and central headers share, from "version needed" on.
    static void header(std::string& out, const TestEntry& entry, std::uint32_t crc,
                       std::uint64_t compressed, std::uint64_t size, std::size_t extraSize) {
        put16(out, 45);  // version needed
        put16(out, 0);   // flags
        put16(out, entry.method);
        put16(out, 0);     // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, crc);
        put32(out, compressed);
        put32(out, size);
        put16(out, entry.name.size());
        put16(out, extraSize);
    }

    std::string bytes_;
    std::string central_;
    std::size_t count_ = 0;
};

// A file entry, deflated, and a directory entry as a Unix tool stores one.
inline TestEntry fileEntry(const std::string& name, const std::string& data = "x") {
    return {.name = name, .data = data};
}

inline TestEntry directoryEntry(const std::string& name) {
    return {.name = name,
            .data = "",
            .method = kStored,
            .externalAttributes = unixAttributes(kDirectory | 0755)};
}

inline std::string zipBytes(const std::vector<TestEntry>& entries) {
    ArchiveWriter writer;
    for (const TestEntry& entry : entries) {
        writer.add(entry);
    }
    return writer.finish();
}

}  // namespace ziptest

}  // namespace velmora
