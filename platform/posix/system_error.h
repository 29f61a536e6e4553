#pragma once

// POSIX stand-in backend: errno values turned into the system's error values.

#include <string>

#include "base/error.h"

namespace velmora::platform::posix {

Error::Kind kindOf(int err);
Error systemError(int err);
Error pathError(const std::string& op, const std::string& path, int err);

// A name read from a file may hold a NUL byte, which the system calls would
// silently cut the path at: such a path names nothing.
bool holdsNul(const std::string& path);

}  // namespace velmora::platform::posix
