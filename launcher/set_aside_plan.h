#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "launcher/set_aside_record.h"
#include "zip/unzip.h"

namespace velmora {

// What extracting to `targets` would change below `root` (cleaned, as the
// targets begin with it) as the installation stands now: the files it would
// replace, once each even when two entries name one file, and the files and
// directories it would create, each directory after those above it. A place
// where the extraction would fail (a file where a directory is needed, a
// directory where a file goes) changes nothing and is not named.
// `path` as the installation's system compares names: folded to one letter
// case where it ignores case.
std::string nameKey(const std::string& path);

Result<SetAsideRecord> planSetAside(const std::string& root,
                                    const std::vector<ExtractionTarget>& targets);

}  // namespace velmora
