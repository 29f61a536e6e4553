#pragma once

// Windows backend: reading a file from start to end.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmora::platform::windows {

// Hands each chunk of the file at `path` to `consume`, in order; shared by the
// readers of whole files and the digest.
Status readChunks(const std::string& path, const std::function<void(std::string_view)>& consume);

}  // namespace velmora::platform::windows
