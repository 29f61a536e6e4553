#pragma once

#include "base/error.h"
#include "release/packaging/digests.h"

namespace velmora {

// The digests of this starter's packaging, or an error when it carries none
// or a damaged one. The password stays sealed.
Result<PackagedDigests> loadPackagedDigests();

// Writes this starter's password, unsealed, to `out` (kPasswordLength bytes).
// Only after loadPackagedDigests has accepted the packaging.
void unsealPackagedPassword(char* out);

}  // namespace velmora
