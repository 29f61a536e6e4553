#pragma once

#include <string>

#include "base/path.h"
#include "velmora-package/pending_tree.h"
#include "velmora-package/verify_report.h"

namespace velmora {

// Whether every plugin archive waiting in plugin/upgrade of `root` can be
// promoted as the starter promotes them: in name order, each renamed over
// its name in plugin, which fails where a directory stands at that name.
// Judged on the tree as the pending package leaves it: the archives it
// brings wait too, and the directories it makes stand too.
void checkPlugins(VerifyReport& report, const std::string& root, PathStyle style,
                  const PendingTree& pending);

}  // namespace velmora
