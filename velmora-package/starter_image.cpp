#include "velmora-package/starter_image.h"

#include <algorithm>
#include <random>

#include "base/pe_image.h"
#include "release/packaging/encoder.h"
#include "release/starter_image.h"

namespace velmora {

Result<std::string> packagedImage(std::string image, const Packaging& packaging,
                                  const PackagingSalt& salt) {
    Result<std::size_t> at = findPackagingBlock(image);
    if (!at) {
        return at.error();
    }
    PackagingBlock block = encodePackagingBlock(packaging, salt);
    // Overwrites bytes without inserting any, so everything else in the image keeps its offset.
    std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(*at));
    return image;
}

PackagingSalt freshSalt() {
    std::random_device random;
    PackagingSalt salt{};
    for (unsigned char& byte : salt) {
        byte = static_cast<unsigned char>(random());
    }
    return salt;
}

PackagingSalt reproducibleSalt(std::string_view image, const Packaging& packaging) {
    const platform::Sha256 imageDigest = platform::sha256Bytes(image);
    std::string seed = "velmora packaging salt";
    seed += packaging.password;
    for (const platform::Sha256* digest : {&imageDigest, &packaging.applicationArchive,
                                           &packaging.runtimeArchive, &packaging.javaExecutable}) {
        // The order of the digests is part of the result: another order gives another salt, and so
        // other bytes for the same input.
        seed.append(digest->begin(), digest->end());
    }
    platform::Sha256 drawn = platform::sha256Bytes(seed);
    PackagingSalt salt{};
    std::copy_n(drawn.begin(), salt.size(), salt.begin());
    return salt;
}

Status refuseSignedStarter(const std::string& path, std::string_view image) {
    if (!isPeImage(image)) {
        return {};
    }
    Result<PeSignatureLayout> layout = peSignatureLayout(image);
    if (!layout) {
        return Error("the starter " + path + " is " + layout.error().text());
    }
    if (layout->isSigned()) {
        return Error("the starter " + path +
                     " is signed already, and packaging it would break its signature: package "
                     "the built starter first and sign the packaged one afterwards");
    }
    return {};
}

Result<PackagedStarter> packageStarterFile(const std::string& starterPath,
                                           const std::string& passwordFile,
                                           const PackagedFiles& files, RuntimeLeniency leniency,
                                           SaltChoice salt) {
    Result<std::string> password = readPassword(passwordFile);
    if (!password) {
        return password.error();
    }
    Result<std::string> image = platform::readFile(starterPath);
    if (!image) {
        return image.error();
    }
    if (Status refused = refuseSignedStarter(starterPath, *image); !refused.ok()) {
        return refused.error();
    }
    Result<Packaging> packaging =
        packagingFor(*password, files, starterPathStyle(*image), leniency);
    if (!packaging) {
        return packaging.error();
    }
    // The reproducible salt hashes the image as read, before its block is filled, so it has to be
    // drawn ahead of packagedImage.
    const PackagingSalt sealing =
        salt == SaltChoice::fresh ? freshSalt() : reproducibleSalt(*image, *packaging);
    Result<std::string> packaged = packagedImage(*image, *packaging, sealing);
    if (!packaged) {
        return packaged.error();
    }
    return PackagedStarter{starterEntryName(*image), std::move(*packaged)};
}

}  // namespace velmora
