#pragma once

#include <string>

#include "platform/platform.h"

namespace velmora {

// The digests a starter's anti-tamper checks compare with.
struct PackagedDigests {
    platform::Sha256 applicationArchive{};
    platform::Sha256 runtimeArchive{};
    platform::Sha256 javaExecutable{};
};

// What a starter is packaged with for one application archive: the digests
// and the password of its key material. velmora-package writes it into a copy
// of a built starter, so no secret and no digest is ever compiled in.
struct Packaging : PackagedDigests {
    std::string password;
};

}  // namespace velmora
