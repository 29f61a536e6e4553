#pragma once

#include <string>

#include "base/path.h"
#include "velmora-package/verify_report.h"

namespace velmora {

// Whether the launcher and the starter `starterName` of `root` are signed,
// and whether each signature still covers its file as it stands now: a file
// changed after signing is what Windows and every scanner take for tampering.
// An unsigned executable is only noted, as is one the system cannot sign
// (the host stand-in's) and a missing one, whose absence other checks own.
// Windows also follows the signer's chain; a chain it does not trust is
// noted, not failed: the start does not depend on it, and the host cannot
// follow a chain at all.
void checkSignatures(VerifyReport& report, const std::string& root, const std::string& starterName,
                     PathStyle style);

}  // namespace velmora
