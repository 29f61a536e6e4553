#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "velmora-package/arguments.h"
#include "velmora-package/delivery.h"
#include "velmora-package/reproducible_zip.h"

namespace velmora {

// A version package that replaces the application archive, the runtime
// archive or the starter must leave the installation with a starter packaged
// for exactly the archives it will hold; otherwise every start after the
// upgrade stops at the integrity check. Either the delivery carries such a
// starter already (checked here), or one is packaged from --starter and
// --password-file and returned to be added. An archive the package does not
// replace is named by --app-archive or --runtime-archive, as installed.
// Returns nothing to add when the package touches none of the three. Names
// are matched by `style`, the target's rules.
Result<std::optional<ZipItem>> starterToAdd(const Arguments& args,
                                            const std::vector<DeliveredItem>& delivery,
                                            PathStyle style);

}  // namespace velmora
