#pragma once

#include <string>

#include "base/error.h"

namespace velmora {

// Applies a pending version package over `dest`, the installation root: when
// version-task.txt names a package in `version`, extracts it (leaving the
// running launcher alone) and deletes the task file. A package that cannot be
// applied leaves the installation as it was and the task file in place; the
// reason is printed as an "err:" line and the launcher goes on.
Status checkAndUnzipVersionFile(const std::string& dest);

}  // namespace velmora
