#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The environment variables through which a JVM takes options beyond its
// command line. The JVM is started without them: it parses them by rules of
// its own (quotes inside words, option files), so no screen of their text
// could be trusted.
const std::vector<std::string>& jvmOptionVariables();

// Refuses a start that would let the JVM be debugged or instrumented: an
// option in the vector that starts it for debugging or loads an agent, or a
// debugger attached to the starter itself.
Status screenForDebugging(const std::vector<std::string>& jvmArgs);

// Refuses to go on under a debugger: checked again right before the key is
// unsealed, since one can attach after the first screen.
Status refuseDebugger();

// Compares the SHA-256 of the file at `path` with the packaged `expected`.
// `name` is how messages call the file: "<name> not found: <reason>" when it
// cannot be read, "<name> failed the integrity check" when it differs.
Status checkIntegrity(const std::string& path, const platform::Sha256& expected,
                      std::string_view name);

// The same for a file already open, so that what is checked is what is used.
Status checkIntegrity(const platform::InputFile& file, const platform::Sha256& expected,
                      std::string_view name);

}  // namespace velmora
