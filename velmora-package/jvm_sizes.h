#pragma once

#include <string_view>

#include "base/error.h"
#include "release/config.h"

namespace velmora {

// The memory sizes of `config` as the JVM reads them, which is stricter than
// the starter's character rule: each is digits with an optional k, m, g or t
// (either case), and the initial heap is no larger than the maximum. The
// starter passes "12q" or an empty size on, and the JVM then refuses to
// start. A refusal names the option, its value and what the JVM will say.
Status checkJvmSize(std::string_view option, std::string_view value);
Status checkHeapOrder(const Config& config);

}  // namespace velmora
