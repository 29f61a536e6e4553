#include "starter/settings.h"

void loadConfig(Config& /*config*/) {}

bool validateJvmOption(std::string_view /*option*/) { return true; }
bool validateLogLevel(std::string_view /*level*/) { return true; }
