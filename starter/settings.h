#pragma once

#include "base/error.h"
#include "release/config.h"

namespace velmora {

// The settings step: echoes the defaults, reads (or creates empty) the
// operator's ..\config.yaml, merges it over `config`, validates it and echoes
// the final settings. A failure has printed the step's own line before it is
// returned.
Status loadConfig(Config& config);

}  // namespace velmora
