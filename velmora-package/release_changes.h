#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "velmora-package/delivery.h"

namespace velmora {

// A new release's whole installation tree (NEW) against the previous
// release's (OLD): what a version package must carry so that an installation
// of OLD ends up as NEW, and what no version package can do.

// Whether the top-level `name` (a directory's with or without its '/') is
// the installation's own state, in any letter case: the operator's
// config.yaml, the lock, the pending upgrade and the downloaded packages, the
// runtime the starter rebuilds, the service's log and database. A package
// that carried it would overwrite the installation's.
bool isInstallationState(std::string_view name);

// The warning that names state found in a tree and left out of its package.
std::string stateLeftOutWarning(std::string_view name);

// NEW as a full version package would carry it: the installation's own
// state left out, and a top-level launcher, which no package replaces.
struct ReleaseTree {
    std::string dir;
    std::vector<DeliveredItem> whole;
    std::vector<std::string> leftOut;  // the state found at NEW's top
    std::string launcherPath;          // empty when NEW holds no launcher
    std::string launcherName;
};

// NEW listed, with what a package may not carry refused (links, special
// files, a backslash in a name).
Result<ReleaseTree> listRelease(const std::string& dir);

enum class Change { same, added, changed };

struct ReleaseChanges {
    std::vector<Change> changes;          // one for each item of the tree's `whole`
    std::vector<std::string> gone;        // in OLD, not in NEW; a directory once, not what it holds
    bool launcherDiffers = false;         // NEW's launcher is new or differs from OLD's
    std::vector<DeliveredItem> previous;  // OLD's files and directories, its state left out
};

// Each item of `release` against OLD at `base`, names matched by `style`,
// the target's rules; files by their bytes. A file of one tree where the
// other holds a directory is refused: the launcher cannot write either over
// the other, so every start would stop.
Result<ReleaseChanges> compareReleases(const ReleaseTree& release, const std::string& base,
                                       PathStyle style);

}  // namespace velmora
