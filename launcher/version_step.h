#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace velmora {

// What the version step did, when the launcher is to go on.
struct VersionStep {
    // Why a pending package was left unapplied, in the words the fatal stop
    // would use; none when it was applied or nothing was pending. The
    // installation is as it was and the task file stays, so the installed
    // version starts and every later start tries the package again.
    std::optional<Error> notApplied;
};

// Applies a pending version package over `dest`, the installation root: when
// version-task.txt names a package in `version`, checks it against the
// installation, extracts it (leaving the running launcher, the package and
// the task file alone) and deletes the task file. A package that is not
// found, that the check refuses (one that cannot be applied, or one after
// which the next start would stop at its own checks), or whose extraction
// fails is left pending, with the installation as it was: what the
// extraction replaced is put back.
// An error stops the launcher.
Result<VersionStep> checkAndUnzipVersionFile(const std::string& dest);

}  // namespace velmora
