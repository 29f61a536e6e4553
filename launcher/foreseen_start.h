#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "launcher/package_check.h"
#include "zip/reader.h"

namespace velmora {

// The package check, and then the next start foreseen on the version the
// package leaves (release/next_start.h), from the check's own reading of the
// package: a package after which the start would stop at its own checks is
// refused as one that cannot be applied, before anything is written, so that
// the installed version starts and its JVM can still fetch a better one.
// Returns the exclusions to extract with when both hold.
Result<std::vector<std::string>> checkPackageAndStart(const ZipArchive& package,
                                                      const PackageSite& site,
                                                      const SiteProbes& probes);

}  // namespace velmora
