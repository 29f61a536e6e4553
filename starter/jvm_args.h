#pragma once

#include <string>
#include <vector>

#include "release/config.h"
#include "starter/path_set.h"

namespace velmora {

// Stands where a command line holds its program name; never passed on.
inline constexpr const char* kJvmArgsPlaceholder = "velmora-jvm";

// Keeps tools from attaching to the running JVM.
inline constexpr const char* kAntiDebugOption = "-XX:+DisableAttachMechanism";

// The complete vector: placeholder, executable, then the JVM's arguments.
std::vector<std::string> buildJvmArgs(const Config& config, const PathSet& paths);

}  // namespace velmora
