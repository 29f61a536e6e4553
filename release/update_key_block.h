#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The update key block: a fixed-size array in the starter's data, beside its
// packaging block, that velmora-package fills in a copy of the executable
// with the public key whose signatures the installation accepts. A block
// left as built trusts no key. After its marker: the kind of key (0 none,
// 1 ECDSA P-256), the key's 64 bytes, and a digest over both that tells a
// filled block from a damaged one.
inline constexpr std::size_t kUpdateKeyBlockSize = 128;
inline constexpr std::size_t kUpdateKeyMarkerSize = 16;

using UpdateKeyBlock = std::array<unsigned char, kUpdateKeyBlockSize>;

// Computed rather than spelled out, so that the marker stands only once in a
// starter: in its block.
constexpr UpdateKeyBlock unfilledUpdateKeyBlock() {
    UpdateKeyBlock block{};
    std::uint32_t state = 0x3B9C55E1;
    for (std::size_t i = 0; i < kUpdateKeyMarkerSize; ++i) {
        state = state * 1664525U + 1013904223U;
        block[i] = static_cast<unsigned char>(state >> 24);
    }
    return block;
}

// The block for `key`.
UpdateKeyBlock updateKeyBlockFor(const platform::EcPublicKey& key);

// The key a block at the start of `block` (kUpdateKeyBlockSize bytes)
// trusts: none for a block as built, an error for a damaged one.
Result<std::optional<platform::EcPublicKey>> decodeUpdateKeyBlock(std::string_view block);

// Where the one update key block of a starter's image starts: none in a
// starter built without one, an error where there are several.
Result<std::optional<std::size_t>> findUpdateKeyBlock(std::string_view image);

// The key a starter's image trusts: none when it has no block or an
// unfilled one.
Result<std::optional<platform::EcPublicKey>> updateKeyOf(std::string_view image);

}  // namespace velmora
