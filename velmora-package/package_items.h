#pragma once

#include <vector>

#include "base/error.h"
#include "velmora-package/delivery.h"
#include "velmora-package/reproducible_zip.h"

namespace velmora {

// The entries of a version package for `delivery`, each file's data read
// and its execute bit told by its first bytes (programs and scripts keep it
// wherever the package is made).
Result<std::vector<ZipItem>> itemsOf(const std::vector<DeliveredItem>& delivery);

// `items` with a packaged starter in its place, and the bin/ directory it
// needs, kept sorted by name.
std::vector<ZipItem> withStarter(std::vector<ZipItem> items, ZipItem starter);

}  // namespace velmora
