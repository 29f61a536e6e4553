#pragma once

#include <string>

// Applies a pending version package over `dest`, the installation root: when
// version-task.txt names a package in `version`, extracts it (leaving the
// running launcher alone) and deletes the task file. Returns whenever the
// launcher is to go on; failures that stop it are the fatal stop.
void checkAndUnzipVersionFile(const std::string& dest);
