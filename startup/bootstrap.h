#pragma once

#include <string>

#include "base/error.h"

namespace velmora {

// First step of both programs: UTF-8 console, own path and directory on two
// lines, and that directory as the working directory. Gives exeDir. A failure
// to locate the executable has printed "no exePath: ..." when it is returned.
Result<std::string> bootstrapConsole();

}  // namespace velmora
