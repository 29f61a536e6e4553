#pragma once

#include <string>

#include "velmora-package/verify_report.h"

namespace velmora {

// The update key the installed starter trusts and the release the
// installation holds, as the launcher reads them before it judges a
// package; a note where the starter trusts no key, since then any package
// is applied, signed or not.
void reportUpdateKey(VerifyReport& report, const std::string& root, const std::string& starterName);

}  // namespace velmora
