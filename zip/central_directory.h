#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One entry of a central directory, as its bytes record it.
struct CentralEntry {
    std::string name;  // the stored bytes, whatever extra fields say
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

// The values of a Zip64 extended-information field in `extra`, in its order:
// each one present only where `present` says; zero where absent.
std::vector<std::uint64_t> zip64Values(std::string_view extra, const std::vector<bool>& present);

// The entries of `directory`, which they must fill exactly: `count` of them,
// or, without Zip64, a number that leaves `count` as its remainder by 65536,
// as some writers record more entries than the field holds. None where the
// bytes are no such directory.
std::optional<std::vector<CentralEntry>> parseCentralDirectory(std::string_view directory,
                                                               std::uint64_t count, bool zip64);

}  // namespace velmora
