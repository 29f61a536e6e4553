#include "starter/packaging/packaging.h"

#include "release/packaging/block.h"

namespace velmora {

namespace {

constexpr PackagingBlock unpackagedBlock() {
    PackagingBlock block{};
    PackagingMarker marker = packagingMarker();
    for (std::size_t i = 0; i < marker.size(); ++i) {
        block[i] = marker[i];
    }
    return block;
}

}  // namespace

// Writable and externally visible, so the compiler cannot fold the unpackaged
// contents into the code that reads it: velmora-package rewrites it in the file.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
__attribute__((used)) PackagingBlock velmoraPackagingBlock = unpackagedBlock();

Result<PackagedDigests> loadPackagedDigests() {
    return decodePackagingBlock(velmoraPackagingBlock.data());
}

void unsealPackagedPassword(char* out) {
    unsealPassword(velmoraPackagingBlock.data(), out);
}

}  // namespace velmora
