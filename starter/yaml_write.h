#pragma once

#include <string>
#include <string_view>

#include "starter/config.h"

// The settings text: one "key: value" line per field of the record, in field
// order, each ended by a line feed, with no document markers.
std::string settingsText(const Config& config);

// A text as a YAML scalar that reads back as the same text: plain where that
// is safe, single-quoted where plain would read as YAML syntax, and
// double-quoted (with escapes) where plain would read as another type or the
// text holds characters that only escapes can carry.
std::string yamlScalar(std::string_view text);
