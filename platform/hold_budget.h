#pragma once

// The budget of the waits for held files (HoldBudget in platform.h), kept
// per thread above the backends. Not part of the platform's interface: only
// a backend whose files other programs can hold spends it.

#include <chrono>

namespace velmora::platform {

// The time this thread has waited for held files in its open step, or
// outside any step when none is open.
std::chrono::milliseconds& heldFileWaits();

}  // namespace velmora::platform
