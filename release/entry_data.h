#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "zip/reader.h"

namespace velmora {

// The data of entry `index`, whole, read through the extraction's reader so
// that its CRC is checked.
Result<std::string> entryData(const ZipArchive& archive, std::size_t index);

}  // namespace velmora
