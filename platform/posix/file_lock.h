#pragma once

// POSIX stand-in backend: the moment between a lock file's opening and its
// locking, open to tests.

#include <functional>
#include <string>

namespace velmora::platform::posix {

// Called, when set, with the path of a lock file just opened and not yet
// locked. Another program may remove or replace the file at that moment,
// and only a call made there lets a test do so every time.
extern std::function<void(const std::string& path)> beforeLocking;

}  // namespace velmora::platform::posix
