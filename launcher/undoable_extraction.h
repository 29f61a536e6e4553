#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "launcher/set_aside.h"
#include "zip/reader.h"

namespace velmora {

// Extracts `archive` over the installation root `dest` as `unzip` does,
// synced, all or nothing: every file it replaces is set aside in `aside`
// first (the file written in its place gets its attributes, as a file
// rewritten in place keeps them), entries that would land in that folder or
// on the task file are left unwritten, and a failure puts everything back before it returns the
// extraction's error.
Status extractUndoably(const ZipArchive& archive, const std::string& dest,
                       std::vector<std::string> excludeFiles, SetAside& aside);

}  // namespace velmora
