#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "release/packaging/digests.h"

namespace velmora {

// The packaging block is a fixed-size array in the starter's data that
// velmora-package finds by its marker and fills in a copy of the executable.
// The password is stored sealed (XOR with a keystream drawn from a per-block
// salt), so it never stands in the clear in the file; a check digest over the
// payload tells a filled block from a damaged one.
inline constexpr std::size_t kPackagingBlockSize = 256;
inline constexpr std::size_t kPackagingMarkerSize = 16;
inline constexpr std::size_t kPasswordLength = 50;

using PackagingMarker = std::array<unsigned char, kPackagingMarkerSize>;
using PackagingSalt = std::array<unsigned char, 16>;

// Computed rather than spelled out, so that the marker stands only once in a
// starter: in its block.
constexpr PackagingMarker packagingMarker() {
    PackagingMarker marker{};
    std::uint32_t state = 0x7E1A0C3D;
    for (unsigned char& byte : marker) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return marker;
}

// The block as it stands in a starter that was never packaged.
using PackagingBlock = std::array<unsigned char, kPackagingBlockSize>;

// A password is 50 characters of ASCII letters, digits, '+', '=' and '_'.
bool isValidPassword(std::string_view password);

// The digests of a filled block, once its check digest holds.
Result<PackagedDigests> decodePackagingBlock(const unsigned char* block);

// Writes the block's password, unsealed, to `out` (kPasswordLength bytes),
// and nowhere else. Only for a block that decodePackagingBlock accepts.
void unsealPassword(const unsigned char* block, char* out);

}  // namespace velmora
