#include "starter/protection.h"

#include <array>

namespace velmora {

namespace {

// Prefixes of JVM options that start it for debugging or load an agent.
constexpr std::array<std::string_view, 6> kDebugOptionPrefixes = {
    "-agentlib:", "-agentpath:", "-javaagent:", "-Xdebug", "-Xrunjdwp", "-Xrun"};

constexpr std::array<const char*, 3> kJvmOptionVariables = {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS",
                                                            "_JAVA_OPTIONS"};

bool isDebugOption(std::string_view option) {
    for (std::string_view prefix : kDebugOptionPrefixes) {
        if (option.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return option.find("jdwp") != std::string_view::npos;
}

// The JVM splits these variables at white space; an option quoted to hide a
// blank is still caught by the search for "jdwp" and the prefixes at each word.
std::optional<std::string> debugOptionIn(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' ||
                                    value[i] == '\r' || value[i] == '"' || value[i] == '\'')) {
            ++i;
        }
        std::size_t start = i;
        while (i < value.size() && value[i] != ' ' && value[i] != '\t' && value[i] != '\n' &&
               value[i] != '\r') {
            ++i;
        }
        std::string word = value.substr(start, i - start);
        if (!word.empty() && isDebugOption(word)) {
            return word;
        }
    }
    return {};
}

}  // namespace

Status screenForDebugging(const std::vector<std::string>& jvmArgs) {
    for (const std::string& arg : jvmArgs) {
        if (isDebugOption(arg)) {
            return Error("debugging option refused: " + arg);
        }
    }
    for (const char* name : kJvmOptionVariables) {
        std::optional<std::string> value = platform::environmentVariable(name);
        if (!value) {
            continue;
        }
        if (std::optional<std::string> option = debugOptionIn(*value)) {
            return Error("debugging option refused in " + std::string(name) + ": " + *option);
        }
    }
    if (platform::debuggerPresent()) {
        return Error("refusing to start under a debugger");
    }
    return {};
}

Status checkIntegrity(const std::string& path, const platform::Sha256& expected,
                      std::string_view name) {
    Result<platform::Sha256> actual = platform::sha256File(path);
    if (!actual) {
        return Error::wrap(std::string(name) + " not found: ", actual.error());
    }
    if (*actual != expected) {
        return Error(std::string(name) + " failed the integrity check");
    }
    return {};
}

}  // namespace velmora
