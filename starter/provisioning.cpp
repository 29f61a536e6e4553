#include "starter/provisioning.h"

void provisionRuntime(const PathSet& /*paths*/, const Packaging& /*packaging*/) {}

void promotePlugins(const PathSet& /*paths*/) {}
