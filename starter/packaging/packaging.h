#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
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

// The digests of this starter's packaging, or an error when it carries none
// or a damaged one. The password stays sealed.
Result<PackagedDigests> loadPackagedDigests();

// Writes this starter's password, unsealed, to `out` (kPasswordLength bytes).
// Only after loadPackagedDigests has accepted the packaging.
void unsealPackagedPassword(char* out);

}  // namespace velmora
