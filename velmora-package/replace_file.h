#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velmora {

// Writes `bytes` beside `path` and renames them over it, so a failure never
// leaves a partial starter or package where a script expects a whole one.
Status replaceFile(const std::string& path, std::string_view bytes, unsigned perm);

}  // namespace velmora
