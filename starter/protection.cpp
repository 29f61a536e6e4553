#include "starter/protection.h"

#include <array>

namespace velmora {

namespace {

// Prefixes of JVM options that start it for debugging or load an agent.
constexpr std::array<std::string_view, 6> kDebugOptionPrefixes = {
    "-agentlib:", "-agentpath:", "-javaagent:", "-Xdebug", "-Xrunjdwp", "-Xrun"};

bool isDebugOption(std::string_view option) {
    for (std::string_view prefix : kDebugOptionPrefixes) {
        if (option.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return option.find("jdwp") != std::string_view::npos;
}

}  // namespace

const std::vector<std::string>& jvmOptionVariables() {
    static const std::vector<std::string> names = {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS",
                                                   "_JAVA_OPTIONS"};
    return names;
}

Status screenForDebugging(const std::vector<std::string>& jvmArgs) {
    for (const std::string& arg : jvmArgs) {
        if (isDebugOption(arg)) {
            return Error("debugging option refused: " + arg);
        }
    }
    return refuseDebugger();
}

Status refuseDebugger() {
    if (platform::debuggerPresent()) {
        return Error("refusing to start under a debugger");
    }
    return {};
}

namespace {

Status compareDigest(const Result<platform::Sha256>& actual, const platform::Sha256& expected,
                     std::string_view name) {
    if (!actual) {
        return Error::wrap(std::string(name) + " not found: ", actual.error());
    }
    if (*actual != expected) {
        return Error(std::string(name) + " failed the integrity check");
    }
    return {};
}

}  // namespace

Status checkIntegrity(const std::string& path, const platform::Sha256& expected,
                      std::string_view name) {
    return compareDigest(platform::sha256File(path), expected, name);
}

Status checkIntegrity(const platform::InputFile& file, const platform::Sha256& expected,
                      std::string_view name) {
    return compareDigest(platform::sha256File(file), expected, name);
}

}  // namespace velmora
