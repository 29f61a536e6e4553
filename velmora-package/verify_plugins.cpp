#include "velmora-package/verify_plugins.h"

#include <algorithm>

#include "base/format.h"
#include "platform/platform.h"
#include "starter/plugins.h"

namespace velmora {

namespace {

constexpr const char* kCheck = "the plugin archives in plugin/upgrade can be promoted";

// What the start prints when the rename of `name` fails, up to the system's
// own reason.
std::string renameFailure(const std::string& name, PathStyle style) {
    return "move fail: rename fail " + quoted(joinPath({"..", "plugin", "upgrade", name}, style)) +
           " -> " + quoted(joinPath({"..", "plugin", name}, style)) + ": ";
}

}  // namespace

void checkPlugins(VerifyReport& report, const std::string& root, PathStyle style) {
    const std::string pluginDir = joinPath({root, "plugin"});
    const std::string upgradeDir = joinPath({root, "plugin", "upgrade"});
    DirCheck plugins = isDirExists(pluginDir);
    DirCheck upgrades = isDirExists(upgradeDir);
    if (!plugins.isDir || !plugins.error.ok() || !upgrades.isDir || !upgrades.error.ok()) {
        report.held(std::string(kCheck) + " (the start promotes nothing)");
        return;
    }
    Result<std::vector<platform::DirEntry>> entries = platform::listDir(upgradeDir);
    if (!entries) {
        report.fail(kCheck, startStopsWith("move fail: " + entries.error().text()));
        return;
    }
    std::sort(
        entries->begin(), entries->end(),
        [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
    for (const platform::DirEntry& entry : *entries) {
        if (!isPluginArchive(entry)) {
            continue;
        }
        if (isDirExists(joinPath({pluginDir, entry.name})).isDir) {
            report.fail(kCheck, "a directory stands at plugin/" + entry.name +
                                    ", so the start stops with \"err:  " +
                                    renameFailure(entry.name, style) +
                                    "\" and the system's reason");
            return;
        }
    }
    report.held(kCheck);
}

}  // namespace velmora
