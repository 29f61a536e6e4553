// POSIX stand-in backend: the calling thread's scheduling priority.

#include <sys/resource.h>
#include <unistd.h>

#include "platform/platform.h"

namespace velmora::platform {

namespace {

constexpr int kLowestPriority = 19;
constexpr int kNormalPriority = 0;

}  // namespace

// Linux keeps a nice value per thread, so only the calling one is lowered.
void lowerThreadPriority() {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
}

// Linux lets an ordinary user raise a thread's priority only as far as
// RLIMIT_NICE allows, by default not at all: there the thread stays low, a
// hint as the lowering is.
void restoreThreadPriority() {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNormalPriority);
}

}  // namespace velmora::platform
