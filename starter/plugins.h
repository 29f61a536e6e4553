#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// Whether `path` names a directory, following links. A path that does not
// exist, or names something else, is no error; any other failure to examine
// it is.
struct DirCheck {
    bool isDir = false;
    Status error;
};
DirCheck isDirExists(const std::string& path);

// Whether an entry of the upgrade directory is a plugin archive to promote:
// a non-directory whose name ends in exactly ".jar".
bool isPluginArchive(const platform::DirEntry& entry);

// Moves the plugin archives directly in `fromDir` (names ending in exactly
// ".jar") into `toDir`, in byte order of their names, replacing files of the
// same name, and prints a line for each. Does nothing when either directory is
// missing or cannot be examined. Stops at the first failed rename.
Status moveJarFiles(const std::string& fromDir, const std::string& toDir);

}  // namespace velmora
