#pragma once

#include <string>

#include "base/error.h"

namespace velmora {

// Applies a pending version package over `dest`, the installation root: when
// version-task.txt names a package in `version`, extracts it (leaving the
// running launcher alone) and deletes the task file. Returns whenever the
// launcher is to go on (nothing pending, package not found) with success; an
// error stops the launcher.
Status checkAndUnzipVersionFile(const std::string& dest);

}  // namespace velmora
