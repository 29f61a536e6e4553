#include "release/starter_image.h"

#include "release/packaging/block.h"

namespace velmora {

PathStyle starterPathStyle(std::string_view image) {
    return image.substr(0, 2) == "MZ" ? kWindowsStyle : kPosixStyle;
}

std::string starterEntryName(std::string_view image) {
    return std::string("bin/velmora") + starterPathStyle(image).executableSuffix;
}

Result<std::size_t> findPackagingBlock(std::string_view image) {
    PackagingMarker marker = packagingMarker();
    std::string_view needle(reinterpret_cast<const char*>(marker.data()), marker.size());
    std::size_t at = image.find(needle);
    if (at == std::string_view::npos || image.size() - at < kPackagingBlockSize) {
        return Error("no packaging block in the starter");
    }
    if (image.find(needle, at + 1) != std::string_view::npos) {
        return Error("more than one packaging block in the starter");
    }
    return at;
}

Result<Packaging> packagingOf(std::string_view image) {
    Result<std::size_t> at = findPackagingBlock(image);
    if (!at) {
        return at.error();
    }
    const auto* block = reinterpret_cast<const unsigned char*>(image.data()) + *at;
    Result<PackagedDigests> digests = decodePackagingBlock(block);
    if (!digests) {
        return digests.error();
    }
    Packaging packaging;
    static_cast<PackagedDigests&>(packaging) = *digests;
    packaging.password.resize(kPasswordLength);
    unsealPassword(block, packaging.password.data());
    return packaging;
}

}  // namespace velmora
