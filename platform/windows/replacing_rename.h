#pragma once

// Windows backend: one try of a rename that replaces the file at its
// target, for the waits on held files to repeat.

#include <string>

#include "platform/windows/held_files.h"

namespace velmora::platform::windows {

// Renames `from` to `to`, both in the form widePath gives them, replacing a
// file at `to`. A refusal because a program holds that file open counts as
// a hold.
Attempt renameReplacingOnce(const std::wstring& from, const std::wstring& to);

}  // namespace velmora::platform::windows
