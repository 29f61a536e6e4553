#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"
#include "release/packaging/digests.h"

namespace velmora {

// A built starter as the bytes of its executable file, and the packaging
// block inside it.

// A windows starter is a PE image ("MZ" first); its paths follow Windows'
// rules (letter case ignored), whatever system the tool runs on.
PathStyle starterPathStyle(std::string_view image);

// The starter's name below the installation root: bin/velmora.exe for a
// windows starter, bin/velmora for the host stand-in.
std::string starterEntryName(std::string_view image);

// Where the one packaging block starts.
Result<std::size_t> findPackagingBlock(std::string_view image);

// What the starter in `image` is packaged with.
Result<Packaging> packagingOf(std::string_view image);

}  // namespace velmora
