// Windows backend: the calling thread's scheduling priority.

#include <windows.h>

#include "platform/platform.h"

namespace velmora::platform {

// Background mode lowers the thread's disk and memory priorities with its
// processor priority; it lasts until the thread ends.
void lowerThreadPriority() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}

// Only the thread itself can leave background mode.
void restoreThreadPriority() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
}

}  // namespace velmora::platform
