#pragma once

#include <string>

#include "base/path.h"
#include "velmora-package/verify_report.h"

namespace velmora {

// Whether every plugin archive waiting in plugin/upgrade of `root` can be
// promoted as the starter promotes them: in name order, each renamed over
// its name in plugin, which fails where a directory stands at that name.
void checkPlugins(VerifyReport& report, const std::string& root, PathStyle style);

}  // namespace velmora
