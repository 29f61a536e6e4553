#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// What a starter is packaged with for one application archive: the password
// of its key material and the digests its anti-tamper checks compare with.
// velmora-package writes it into a copy of a built starter, so no secret and
// no digest is ever compiled in.
struct Packaging {
    std::string password;
    platform::Sha256 applicationArchive{};
    platform::Sha256 runtimeArchive{};
    platform::Sha256 javaExecutable{};
};

// The packaging of this starter, or an error when it carries none.
Result<Packaging> loadPackaging();

}  // namespace velmora
