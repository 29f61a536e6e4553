#pragma once

#include <string_view>

#include "starter/config.h"

// The settings step: echoes the defaults, reads (or creates empty) the
// operator's ..\config.yaml, merges it over `config`, validates it and echoes
// the final settings. Every failure is the fatal stop.
void loadConfig(Config& config);

// True when every character is an ASCII letter or digit, '-' or '_' (so for
// the empty text too).
bool validateJvmOption(std::string_view option);

// True for exactly one of the six log levels, in lower case.
bool validateLogLevel(std::string_view level);
