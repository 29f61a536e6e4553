#pragma once

// Windows backend: one try of a rename that replaces the file at its
// target, for the waits on held files to repeat.

#include <string>

#include "platform/windows/held_files.h"

namespace velmora::platform::windows {

// Renames `from` (a "\\?\" path) to `to`, replacing a file there. A refusal
// because a program holds the target open counts as a hold.
Attempt renameReplacingOnce(const std::wstring& from, const std::wstring& to);

}  // namespace velmora::platform::windows
