#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "velmora-package/arguments.h"

namespace velmora {

// A package signed as --signing-key and --release ask, and the line that
// says so; the package as made where they are not given.
struct SignedPackage {
    std::string bytes;
    std::optional<std::string> report;
};

// Signs `bytes`, a package made in full, for the release given: the
// manifest of its entries goes into an entry of its own, with the
// signature. The package is checked as the launcher checks it before it is
// handed back.
Result<SignedPackage> signedIfAsked(const Arguments& args, std::string bytes);

}  // namespace velmora
