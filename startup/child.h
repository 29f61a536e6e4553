#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// Runs a child on this console and waits for it: its output goes straight to
// the console, its standard input is `standardInput` followed by end of input
// (or the null device), its environment this program's without
// `withheldVariables`, its lifetime bound to this program's or not by
// `lifetime`; `milestone`, when given, is reached while the child still runs
// at its time. Success only when the child ended with status 0; a non-zero
// status is "exit status N", ahead of any failure to feed the input.
Status runOnConsole(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<platform::StandardInput>& standardInput,
                    const std::vector<std::string>& withheldVariables = {},
                    platform::ChildLifetime lifetime = platform::ChildLifetime::independent,
                    const std::optional<platform::Milestone>& milestone = std::nullopt);

}  // namespace velmora
