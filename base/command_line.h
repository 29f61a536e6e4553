#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One argument quoted for a Windows command line, so that the child's runtime
// splits the line back into exactly the arguments given.
std::string quoteWindowsArgument(std::string_view arg);

// The program text as the caller gave it, then each argument, all separated
// by single spaces.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace velmora
