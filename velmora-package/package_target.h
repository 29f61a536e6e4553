#pragma once

#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "velmora-package/arguments.h"
#include "velmora-package/delivery.h"

namespace velmora {

// The file system rules of the installation a version package is for, told
// by the starter's own format: the one the package carries, else the one
// given with --starter. A package that says nothing of its target is held to
// the stricter Windows rules (names that differ in letter case only are one
// name, and Windows' reserved names are refused), so it can break no
// installation of either system.
Result<PathStyle> packageTargetStyle(const Arguments& args,
                                     const std::vector<DeliveredItem>& delivery);

// Whether the launcher would write the entry `name` of a version package as
// named, by `style`'s rules: the launcher's own path guard, run for an
// installation root anywhere. A refusal names the entry and the reason.
Status checkPackageEntryName(std::string_view name, PathStyle style);

}  // namespace velmora
