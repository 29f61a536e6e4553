#include "starter/settings.h"

#include <string>

#include "base/path.h"
#include "platform/platform.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

void echo(std::string_view heading, const Config& config) {
    consoleLine(std::string(heading) + settingsText(config));
}

Status readAndMerge(const std::string& path, Config& config) {
    consoleLine("config.yaml exist, read and merge");
    Result<std::string> data = platform::readFile(path);
    if (!data) {
        return data.error();
    }
    return decodeConfig(*data, config);
}

Status touchEmpty(const std::string& path) {
    consoleLine("config.yaml not exist, touch empty");
    return platform::writeFile(path, "", 0644);
}

}  // namespace

Status loadConfig(Config& config) {
    echo("default config is:\n", config);
    const std::string configYamlPath = joinPath({"..", "config.yaml"});
    Result<platform::FileInfo> status = platform::statPath(configYamlPath);
    Status settled;
    if (status) {
        settled = readAndMerge(configYamlPath, config);
    } else if (status.error().isNotExist()) {
        settled = touchEmpty(configYamlPath);
    }
    // Any other failure to examine the file leaves the defaults in force,
    // silently: a start must not depend on an optional file being reachable.
    if (!settled.ok()) {
        return settled;
    }
    if (Status invalid = validateConfig(config); !invalid.ok()) {
        return invalid;
    }
    echo("\nfinal config is:\n", config);
    return {};
}

}  // namespace velmora
