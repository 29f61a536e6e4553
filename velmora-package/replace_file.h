#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmora {

// Writes `bytes` beside `path` and renames them over it, so a failure never
// leaves a partial starter or package where a script expects a whole one;
// the data reaches the disk before the rename, and the rename before this
// returns, so that a power cut leaves the old file or the new one.
Status replaceFile(const std::string& path, std::string_view bytes, unsigned perm);

}  // namespace velmora
