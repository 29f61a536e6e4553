#pragma once

#include "base/error.h"
#include "starter/config.h"

namespace velmora {

// The settings step: echoes the defaults, reads (or creates empty) the
// operator's ..\config.yaml, merges it over `config`, validates it and echoes
// the final settings. A failure has printed the step's own line before it is
// returned.
Status loadConfig(Config& config);

// Decodes the text of a settings file onto `config` by the merge rules.
Status decodeConfig(std::string_view data, Config& config);

}  // namespace velmora
