// POSIX backend: held files. No program here holds a file against another's
// removal, opening or renaming, so a step's budget of waits is nothing.

#include "platform/platform.h"

namespace velmora::platform {

HoldBudget::HoldBudget() = default;
HoldBudget::~HoldBudget() = default;

}  // namespace velmora::platform
