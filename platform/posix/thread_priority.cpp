// POSIX stand-in backend: the calling thread's scheduling priority.

#include <sys/resource.h>
#include <unistd.h>

#include "platform/platform.h"

namespace velmora::platform {

namespace {

constexpr int kLowestPriority = 19;

}  // namespace

// Linux keeps a nice value per thread, so only the calling one is lowered.
void lowerThreadPriority() {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
}

}  // namespace velmora::platform
