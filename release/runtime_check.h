#pragma once

#include <string>

#include "base/error.h"
#include "base/path.h"
#include "zip/extraction_check.h"
#include "zip/reader.h"

namespace velmora {

// Whether the starter's extraction takes every entry of `runtimeArchive`
// by `style`'s rules: every name through the path guard, no file and folder
// of one name, and every file's data inflated and its CRC-32 checked,
// nothing written. Otherwise every start stops in the runtime step, with the
// error returned.
Status checkRuntimeExtracts(const std::string& runtimeArchive, PathStyle style);

// The same for a runtime archive open already, its data read passing
// through `pieces` (extraction_check.h).
Status checkRuntimeExtracts(const ZipArchive& archive, PathStyle style, const EntryPieces& pieces);

// The refusal of a runtime archive that fails the check above.
Error unextractableRuntime(const std::string& runtimeArchive, const Error& stop);

}  // namespace velmora
