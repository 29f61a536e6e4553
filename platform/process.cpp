// Shared by both backends: running a child while its standard input is fed
// beside the wait, so that a child that reads slowly (or not at all) cannot
// block the wait, and the wait ends only after the feeding has.

#include <thread>

#include "platform/backend.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

Result<std::uint32_t> awaitExit(NativeHandle process, const std::optional<Milestone>& milestone) {
    if (milestone) {
        Result<std::optional<std::uint32_t>> early =
            backend::waitForExitWithin(process, milestone->after);
        if (!early) {
            return early.error();
        }
        if (*early) {
            return **early;
        }
        milestone->reached();
    }
    return backend::waitForExit(process);
}

}  // namespace

Result<ChildOutcome> runProcess(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args,
                                const std::optional<StandardInput>& standardInput,
                                const std::vector<std::string>& withheldVariables,
                                ChildLifetime lifetime, const std::optional<Milestone>& milestone) {
    Result<backend::StartedChild> child = backend::startChild(
        path, argv0, args, standardInput.has_value(), withheldVariables, lifetime);
    if (!child) {
        return child.error();
    }
    ChildOutcome outcome;
    std::thread feeder;
    if (standardInput) {
        feeder = std::thread([&] {
            outcome.feedError = backend::writeInput(child->input, standardInput->bytes);
            if (standardInput->whenFed) {
                standardInput->whenFed();
            }
            backend::closeInput(child->input);
        });
    }
    Result<std::uint32_t> status = awaitExit(child->process, milestone);
    backend::closeBinding(child->binding);
    if (feeder.joinable()) {
        feeder.join();
    }
    if (!status) {
        return status.error();
    }
    outcome.status = *status;
    return outcome;
}

}  // namespace velmora::platform
