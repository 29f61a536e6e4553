#include "starter/old_runtimes.h"

#include <utility>

#include "platform/platform.h"

namespace velmora {

BackgroundRemoval::~BackgroundRemoval() {
    (void)wait();  // whoever wanted the outcome has asked for it already
}

void BackgroundRemoval::start(std::string path) {
    thread_ = std::thread([this, tree = std::move(path)] {
        // Nobody waits for it until the JVM has ended; then the starter
        // does, holding the installation's lock that a self-update's
        // launcher waits for.
        platform::lowerThreadPriority();
        bool lowered = true;
        outcome_ = platform::removeAll(tree, [this, &lowered] {
            if (lowered && awaited_.load()) {
                platform::restoreThreadPriority();
                lowered = false;
            }
        });
    });
}

Status BackgroundRemoval::wait() {
    awaited_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    return outcome_;
}

}  // namespace velmora
