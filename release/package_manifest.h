#pragma once

#include <cstddef>
#include <vector>

#include "base/error.h"
#include "release/manifest.h"
#include "zip/reader.h"

namespace velmora {

// The entries of `package` that a signature covers, by index: all but the
// signature's own.
std::vector<std::size_t> signedEntries(const ZipArchive& package);

// Entry `index` of `package` as its manifest lists it, its data read through
// the reader an extraction uses, with the same checks.
Result<ManifestEntry> manifestEntryOf(const ZipArchive& package, std::size_t index);

// The manifest that signing `package` for `release` signs.
Result<Manifest> manifestOf(const ZipArchive& package, const Release& release);

}  // namespace velmora
