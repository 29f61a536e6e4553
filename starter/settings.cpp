#include "starter/settings.h"

#include <string>

#include "common/console.h"
#include "common/path.h"
#include "platform/platform.h"
#include "starter/yaml_config.h"
#include "starter/yaml_write.h"

namespace {

constexpr std::string_view kValidLevels[] = {"trace", "debug", "info", "warn", "error", "fatal"};

bool isOptionCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

void echo(std::string_view heading, const Config& config) {
    consoleLine(std::string(heading) + settingsText(config));
}

void readAndMerge(const std::string& path, Config& config) {
    consoleLine("config.yaml exist, read and merge");
    Result<std::string> data = platform::readFile(path);
    if (!data) {
        doPanic(data.error());
    }
    if (Status failed = decodeConfig(*data, config)) {
        doPanic(*failed);
    }
}

void touchEmpty(const std::string& path) {
    consoleLine("config.yaml not exist, touch empty");
    if (Status failed = platform::writeFile(path, "", 0644)) {
        doPanic(*failed);
    }
}

// The memory options in the order the JVM takes them; the first bad one is
// the one reported.
Status validate(const Config& config) {
    const std::pair<const std::string&, const char*> options[] = {
        {config.Xss, "invalid Xss parameter"},
        {config.Xms, "invalid Xms parameter"},
        {config.Xmx, "invalid Xmx parameter"},
        {config.Xmn, "invalid Xmn parameter"},
    };
    for (const auto& [value, failure] : options) {
        if (!validateJvmOption(value)) {
            return Error(failure);
        }
    }
    if (!validateLogLevel(config.LogLevel)) {
        return Error("invalid log level");
    }
    return std::nullopt;
}

}  // namespace

void loadConfig(Config& config) {
    echo("default config is:\n", config);
    const std::string configYamlPath = joinPath({"..", "config.yaml"});
    Result<platform::FileInfo> status = platform::statPath(configYamlPath);
    if (status) {
        readAndMerge(configYamlPath, config);
    } else if (status.error().isNotExist()) {
        touchEmpty(configYamlPath);
    }
    // Any other failure to examine the file leaves the defaults in force,
    // silently: a start must not depend on an optional file being reachable.
    if (Status invalid = validate(config)) {
        doPanic(*invalid);
    }
    echo("\nfinal config is:\n", config);
}

// Any byte outside ASCII belongs to a character outside the set, or is no
// valid UTF-8 at all, so a byte-wise test decides the same as walking the
// characters.
bool validateJvmOption(std::string_view option) {
    for (char c : option) {
        if (!isOptionCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool validateLogLevel(std::string_view level) {
    for (std::string_view valid : kValidLevels) {
        if (level == valid) {
            return true;
        }
    }
    return false;
}
