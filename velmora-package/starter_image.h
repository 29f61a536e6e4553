#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"
#include "release/packaging/block.h"
#include "velmora-package/packaging_inputs.h"

namespace velmora {

// Packaging a built starter: filling the packaging block in a copy of its
// executable (release/starter_image.h reads it).

// `image` with its block filled for `packaging`, sealed with `salt`.
Result<std::string> packagedImage(std::string image, const Packaging& packaging,
                                  const PackagingSalt& salt);

// A new random salt, so two packagings of one password never look alike.
PackagingSalt freshSalt();

// A salt drawn from what the block holds, so packaging the same starter for
// the same files twice gives the same bytes: a version package must come out
// identical from identical input. The salt only hides the password from a
// casual look at the file, and the block holds it sealed anyway.
PackagingSalt reproducibleSalt(std::string_view image, const Packaging& packaging);

enum class SaltChoice { fresh, reproducible };

// Packaging rewrites the starter's block, so the signature of a starter
// signed already would no longer cover it, and Windows and every scanner
// would take the starter for a tampered file. A signature belongs on the
// packaged starter. Refuses a damaged PE image too.
Status refuseSignedStarter(const std::string& path, std::string_view image);

struct PackagedStarter {
    std::string entryName;  // where it stands below the installation root
    std::string bytes;
};

// The built starter at `starterPath` packaged for `files` with the password in
// `passwordFile`: what both the plain form and version-package make. A signed
// starter is refused (refuseSignedStarter).
Result<PackagedStarter> packageStarterFile(const std::string& starterPath,
                                           const std::string& passwordFile,
                                           const PackagedFiles& files, RuntimeLeniency leniency,
                                           SaltChoice salt);

}  // namespace velmora
