#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"
#include "release/release_number.h"

namespace velmora {

// One entry of a package as signed: its stored name, what the central
// directory says of its kind and rights, and its uncompressed bytes.
struct ManifestEntry {
    std::string name;
    std::uint8_t madeBy = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t size = 0;
    platform::Sha256 digest{};

    bool operator==(const ManifestEntry&) const = default;
};

// What a package's signature covers: the release it brings and every entry
// it holds, in the archive's order, each name once.
struct Manifest {
    Release release;
    std::vector<ManifestEntry> entries;
};

// The manifest's one byte form, which is what gets signed.
std::string encodeManifest(const Manifest& manifest);

// The manifest of `bytes`. Only for bytes whose signature holds: even those
// are read as hostile, and anything but the exact form is refused.
Result<Manifest> parseManifest(std::string_view bytes);

}  // namespace velmora
