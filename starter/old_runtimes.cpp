#include "starter/old_runtimes.h"

#include <utility>

#include "platform/platform.h"

namespace velmora {

BackgroundRemoval::~BackgroundRemoval() {
    (void)wait();  // whoever wanted the outcome has asked for it already
}

void BackgroundRemoval::start(std::string path) {
    thread_ = std::thread([this, tree = std::move(path)] {
        // Nobody waits for it until the JVM has ended.
        platform::lowerThreadPriority();
        outcome_ = platform::removeAll(tree);
    });
}

Status BackgroundRemoval::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return outcome_;
}

}  // namespace velmora
