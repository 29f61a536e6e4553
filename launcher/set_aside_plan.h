#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "zip/unzip.h"

namespace velmora {

// What one application of a version package changes in the installation,
// by paths relative to the installation root.
struct PlannedChanges {
    std::vector<std::string> replaced;      // each once, in the order first met
    std::vector<std::string> createdFiles;  // absent before the application
    std::vector<std::string> createdDirs;   // absent before: the outermost of each made chain
};

// What extracting to `targets` would change below `root` (cleaned, as the
// targets begin with it) as the installation stands now: the files it would
// replace, once each even when two entries name one file, and the files and
// directories it would create, each directory after those above it. A place
// where the extraction would fail (a file where a directory is needed, a
// directory where a file goes) changes nothing and is not named.
// `path` as the installation's system compares names: folded to one letter
// case where it ignores case.
std::string nameKey(const std::string& path);

Result<PlannedChanges> planSetAside(const std::string& root,
                                    const std::vector<ExtractionTarget>& targets);

}  // namespace velmora
