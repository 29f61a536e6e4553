#pragma once

#include <string_view>

#include "starter/config.h"

// The settings step: echoes the defaults, reads (or creates empty) the
// operator's ..\config.yaml, merges it over `config`, validates it and echoes
// the final settings. Every failure is the fatal stop.
void loadConfig(Config& config);

bool validateJvmOption(std::string_view option);
bool validateLogLevel(std::string_view level);
