/*
 * Reports on the settings first and then on the memory sizes they hold. checkSettings returns the
 * configuration only when it loads, and checkMemorySizes needs that result. The sizes are checked
 * one by one before they are compared, since the comparison makes sense only for values that can
 * be read.
 */
#include "velmora-package/verify_settings.h"

#include "base/path.h"
#include "platform/platform.h"
#include "release/next_start.h"
#include "velmora-package/jvm_sizes.h"

namespace velmora {

std::optional<Config> checkSettings(VerifyReport& report, const std::string& root,
                                    const NextVersion& next) {
    // The operator's file replaced by the package's: a hand-made package, or
    // one from a tool that did not leave it out, overwrites it.
    const bool brought = next.delivered.count(kSettingsName) != 0;
    const std::string check =
        brought ? std::string(kSettingsCheck) + " after the pending upgrade" : kSettingsCheck;
    Result<Config> config = predictSettings(next);
    if (!config) {
        report.fail(check, config.error().text());
        return {};
    }
    if (brought) {
        // The prediction has already succeeded here, so the stat only picks the wording; an error
        // other than notExist gets the plain line.
        report.held(check + " (the package brings its own)");
    } else if (Result<platform::FileInfo> found =
                   platform::statPath(joinPath({root, kSettingsName}));
               !found && found.error().isNotExist()) {
        report.held(check + " (none yet: the start creates it empty)");
    } else {
        report.held(check);
    }
    return *config;
}

void checkMemorySizes(VerifyReport& report, const Config& config) {
    const std::pair<const char*, const std::string*> sizes[] = {
        {"Xss", &config.Xss}, {"Xms", &config.Xms}, {"Xmx", &config.Xmx}, {"Xmn", &config.Xmn}};
    // A bad size clears the flag but the loop goes on, so one run reports all four. With only Xmx
    // unreadable, three lines hold, one fails and the order check prints nothing.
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
