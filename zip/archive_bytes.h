#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip_source;

namespace velmora {

// Little-endian fields of `bytes`, read as zero where they would run past its
// end, so a truncated record fails a later comparison instead of the read.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t at(std::uint64_t offset, int width) const;
    std::uint64_t u16(std::uint64_t offset) const { return at(offset, 2); }
    std::uint64_t u32(std::uint64_t offset) const { return at(offset, 4); }
    std::uint64_t u64(std::uint64_t offset) const { return at(offset, 8); }

  private:
    std::string_view bytes_;
};

// Pieces of an archive file kept in memory: what the layout check read of its
// end and of its central directory, which the reader then reads from here.
struct HeldBytes {
    std::uint64_t offset = 0;  // in the file
    std::string bytes;
};

// Reads of an archive file's bytes at given offsets, through an open source.
// Reads inside a held piece come from memory, so that no byte of it is read
// from the file twice.
class ArchiveBytes {
  public:
    ArchiveBytes(zip_source* source, std::uint64_t size) : source_(source), size_(size) {}

    std::uint64_t size() const { return size_; }

    // Bytes [offset, offset + length) of the file; none past its end or when
    // the source fails.
    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const;

    // Keeps `bytes`, read at `offset`, for later reads and for the reader.
    void hold(std::uint64_t offset, std::string bytes);
    std::vector<HeldBytes> takeHeld() { return std::move(held_); }

  private:
    zip_source* source_;
    std::uint64_t size_;
    std::vector<HeldBytes> held_;
};

}  // namespace velmora
