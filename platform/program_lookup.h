#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora::platform {

// What the lookup needs to know of the file system, so the rule can be tested
// with any layout.
struct LookupProbe {
    std::function<bool(const std::string&)> isExecutable;
    std::function<bool(const std::string&, const std::string&)> sameFile;
};

// Resolves a bare program name on the search path. A program in the current
// directory is never run by this lookup: a planted file there could otherwise
// shadow the system command. It passes only when it is the very file the
// search path gives.
Result<std::string> lookPath(const std::string& name, const SearchEnvironment& env,
                             const LookupProbe& probe);

// True when `program` holds no path separator and must be looked up.
bool isBareName(const std::string& program);

}  // namespace velmora::platform
