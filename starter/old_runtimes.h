#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "base/error.h"

namespace velmora {

// The directory beside jre where a start sets the previous runtime aside,
// each under a number of its own, so that no start waits for its removal. The name is the system's
// own, as velmora.lock is: no package and no operator puts anything there, and whatever stands
// there goes.
inline constexpr const char* kOldRuntimesDir = "velmora.old-jre";

// A tree removed on a thread of its own while the start goes on. A killed
// process leaves the rest of the tree behind, which is no harm: the next
// start removes it. The thread ends before the process does, unless a fatal
// stop ends the process first.
class BackgroundRemoval {
  public:
    BackgroundRemoval() = default;
    BackgroundRemoval(const BackgroundRemoval&) = delete;
    BackgroundRemoval& operator=(const BackgroundRemoval&) = delete;
    ~BackgroundRemoval();

    // Begins removing `path` with everything below it; once per object.
    void start(std::string path);
    // Returns once the removal has ended, with its first failure; nothing
    // when none was started. Somebody waits for it now: what is left is
    // removed at the thread's normal priority.
    Status wait();

  private:
    std::atomic<bool> awaited_{false};
    std::thread thread_;
    Status outcome_;
};

}  // namespace velmora
