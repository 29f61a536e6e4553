#include "velmora-package/verify_settings.h"

#include "base/path.h"
#include "platform/platform.h"
#include "velmora-package/jvm_sizes.h"

namespace velmora {

namespace {

constexpr const char* kSettingsCheck = "the settings in config.yaml load";
constexpr const char* kSettingsName = "config.yaml";

Status settle(const Result<std::string>& data, Config& config) {
    Status settled = data ? decodeConfig(*data, config) : Status(data.error());
    if (settled.ok()) {
        settled = validateConfig(config);
    }
    return settled;
}

// The operator's file replaced by the package's: a hand-made package, or one
// from a tool that did not leave it out, overwrites it.
std::optional<Config> checkBroughtSettings(VerifyReport& report, const PendingTree& pending,
                                           std::size_t entry) {
    const std::string check = std::string(kSettingsCheck) + " after the pending upgrade";
    Config config;
    if (Status settled = settle(pending.bytesOf(entry), config); !settled.ok()) {
        report.fail(check, startStopsWith(settled.error().text()));
        return {};
    }
    report.held(check + " (the package brings its own)");
    return config;
}

}  // namespace

std::optional<Config> checkSettings(VerifyReport& report, const std::string& root,
                                    const PendingTree& pending) {
    if (std::optional<std::size_t> brought = pending.fileAt(kSettingsName)) {
        return checkBroughtSettings(report, pending, *brought);
    }
    const std::string path = joinPath({root, kSettingsName});
    Config config;
    Result<platform::FileInfo> found = platform::statPath(path);
    if (!found && found.error().isNotExist()) {
        report.held(std::string(kSettingsCheck) + " (none yet: the start creates it empty)");
        return config;
    }
    // As in the start, a file that cannot even be examined leaves the defaults.
    Status settled = found ? settle(platform::readFile(path), config) : validateConfig(config);
    if (!settled.ok()) {
        report.fail(kSettingsCheck, startStopsWith(settled.error().text()));
        return {};
    }
    report.held(kSettingsCheck);
    return config;
}

void checkMemorySizes(VerifyReport& report, const Config& config) {
    const std::pair<const char*, const std::string*> sizes[] = {
        {"Xss", &config.Xss}, {"Xms", &config.Xms}, {"Xmx", &config.Xmx}, {"Xmn", &config.Xmn}};
    bool sizesRead = true;
    for (const auto& [option, value] : sizes) {
        const std::string check = std::string("the JVM reads ") + option + " as a size";
        if (Status read = checkJvmSize(option, *value); !read.ok()) {
            report.fail(check, read.error().text());
            sizesRead = false;
        } else {
            report.held(check);
        }
    }
    if (!sizesRead) {
        return;
    }
    const std::string check = "Xms does not exceed Xmx";
    if (Status ordered = checkHeapOrder(config); !ordered.ok()) {
        report.fail(check, ordered.error().text());
    } else {
        report.held(check);
    }
}

}  // namespace velmora
