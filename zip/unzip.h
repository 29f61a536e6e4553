#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "zip/reader.h"

namespace velmora {

// Extracts every entry of the ZIP archive `src` below `dest`, in central
// directory order, skipping entries whose stored name equals one of
// `excludeFiles` byte for byte, and refusing with "illegal file path: %s" any
// entry that would not land below `dest`. Stops at the first failure and
// leaves what it wrote; prints nothing.
Status unzip(const std::string& src, const std::string& dest,
             const std::vector<std::string>& excludeFiles);

// The same from an archive already open.
Status unzip(const ZipArchive& archive, const std::string& dest,
             const std::vector<std::string>& excludeFiles);

}  // namespace velmora
