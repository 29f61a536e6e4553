#pragma once

#include <string>

#include "base/error.h"

namespace velmora {

// `image`, a starter, trusting the public key in `publicKeyFile` for the
// packages its installation applies from then on.
Result<std::string> withUpdateKey(std::string image, const std::string& publicKeyFile);

}  // namespace velmora
