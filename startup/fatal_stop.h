#pragma once

#include "base/error.h"

namespace velmora {

// The fatal stop: prints the error, gives up the installation's lock, waits
// for Enter, exits with status 2.
// Only a program's main calls it, so main shows every place it can stop.
[[noreturn]] void doPanic(const Error& err);

// The fatal stop for a failed step; returns when the step succeeded.
void stopOnError(const Status& status);

}  // namespace velmora
