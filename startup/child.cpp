#include "startup/child.h"

#include "base/format.h"
#include "platform/platform.h"
#include "platform/program_lookup.h"

namespace velmora {

namespace {

Result<std::string> resolveProgram(const std::string& program) {
    if (!platform::isBareName(program)) {
        return program;
    }
    platform::LookupProbe probe{platform::isExecutableFile, platform::sameFile};
    return platform::lookPath(program, platform::searchEnvironment(), probe);
}

}  // namespace

Status runOnConsole(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<platform::StandardInput>& standardInput,
                    const std::vector<std::string>& withheldVariables,
                    platform::ChildLifetime lifetime,
                    const std::optional<platform::Milestone>& milestone) {
    Result<std::string> path = resolveProgram(program);
    if (!path) {
        return path.error();
    }
    Result<platform::ChildOutcome> outcome = platform::runProcess(
        *path, program, args, standardInput, withheldVariables, lifetime, milestone);
    if (!outcome) {
        return outcome.error();
    }
    if (outcome->status != 0) {
        return Error(exitStatusText(outcome->status));
    }
    return outcome->feedError;
}

}  // namespace velmora
