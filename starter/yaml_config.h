#pragma once

#include <string_view>

#include "common/error.h"
#include "starter/config.h"

// Decodes the first YAML document of `data` onto `config` by key names
// (exact, case-sensitive); a field whose key is absent keeps its value. A
// value of the wrong kind does not stop the decoding: every one is listed in
// a single error at the end. A syntax error stops it at once.
Status decodeConfig(std::string_view data, Config& config);
