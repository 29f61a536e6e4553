// Filling a packaging block is the packaging tool's work; it stands apart
// from the reading side so that a starter, which only reads its block, never
// links the code that spells out the marker (an optimising build would keep a
// second copy of it as a constant, and the tool must find exactly one).

#include <algorithm>

#include "release/packaging/encoder.h"
#include "release/packaging/layout.h"

namespace velmora {

using namespace packaging_layout;  // NOLINT(google-build-using-namespace)

PackagingBlock encodePackagingBlock(const Packaging& packaging, const PackagingSalt& salt) {
    PackagingBlock block{};
    PackagingMarker marker = packagingMarker();
    std::copy(marker.begin(), marker.end(), block.begin());
    block[kVersionAt] = kFormatVersion;
    std::copy(salt.begin(), salt.end(), block.begin() + kSaltAt);
    std::string stream = keystream(salt.data(), kPasswordLength);
    for (std::size_t i = 0; i < kPasswordLength; ++i) {
        block[kPasswordAt + i] = static_cast<unsigned char>(packaging.password[i] ^ stream[i]);
    }
    std::copy(packaging.applicationArchive.begin(), packaging.applicationArchive.end(),
              block.begin() + kApplicationAt);
    std::copy(packaging.runtimeArchive.begin(), packaging.runtimeArchive.end(),
              block.begin() + kRuntimeAt);
    std::copy(packaging.javaExecutable.begin(), packaging.javaExecutable.end(),
              block.begin() + kJavaAt);
    platform::Sha256 check = checkDigest(block.data());
    std::copy(check.begin(), check.end(), block.begin() + kCheckAt);
    return block;
}

}  // namespace velmora
