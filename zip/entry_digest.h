#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The SHA-256 of the uncompressed data of the entry named `entryName` (byte
// for byte) in the archive `archive`, read through the same checks as an
// extraction. Where the name occurs more than once it is the last one's, as
// that is the one an extraction leaves on disk.
Result<platform::Sha256> sha256OfEntry(const std::string& archive, const std::string& entryName);

}  // namespace velmora
