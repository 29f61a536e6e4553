#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

namespace velmora {

// Where the archive entry `name` lands: `dest` joined with the name and
// cleaned, '/' and '\' both separating, a leading separator still joined below
// `dest`. Refused with "illegal file path: %s" unless the result lies strictly
// below `dest`: it must begin with the cleaned `dest` and one separator, byte
// for byte. That also refuses `dest` itself, and every entry when `dest` is a
// drive's or a share's root (its cleaned form already ends in a separator).
// In the Windows style a name that Windows would divert (windows_names.h) is
// refused the same way; the POSIX style takes such names as they are.
Result<std::string> entryTarget(std::string_view dest, std::string_view name, PathStyle style);
Result<std::string> entryTarget(std::string_view dest, std::string_view name);

}  // namespace velmora
