#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "release/release_number.h"
#include "zip/reader.h"

namespace velmora {

// What the launcher found of a package's authenticity: the release it
// brings, where the installed starter trusts an update key.
struct PackageTrust {
    std::optional<Release> release;
};

// Whether the installation below `dest` takes `package`, by the update key
// its installed starter trusts and the release it holds: judged before the
// first write, from the archive that the extraction then reads, so that the
// file cannot be swapped in between. A refusal reads as the launcher prints it.
Result<PackageTrust> checkPackageTrust(const ZipArchive& package, const std::string& dest);

}  // namespace velmora
