#include "velmora-package/verify_plugins.h"

#include <algorithm>

#include "base/format.h"
#include "platform/platform.h"
#include "release/next_start.h"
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

// A directory at `name` below the root once the package is applied: the
// package never removes one, and makes those it names.
bool directoryAfter(const std::string& root, const std::string& name, const PendingTree& pending) {
    return isDirExists(joinPath({root, name})).isDir || pending.makesDirectory(name);
}

bool listed(const std::vector<platform::DirEntry>& entries, const std::string& name,
            PathStyle style) {
    return std::any_of(entries.begin(), entries.end(), [&](const platform::DirEntry& entry) {
        return samePathName(entry.name, name, style);
    });
}

// plugin/upgrade as the start will list it: what waits there now, with the
// archives the package brings beside it (one it brings over a waiting one
// keeps that one's name), in the order of the start.
Result<std::vector<platform::DirEntry>> waitingAfter(const std::string& upgradeDir, PathStyle style,
                                                     const PendingTree& pending) {
    std::vector<platform::DirEntry> entries;
    if (isDirExists(upgradeDir).isDir) {
        Result<std::vector<platform::DirEntry>> installed = platform::listDir(upgradeDir);
        if (!installed) {
            return installed.error();
        }
        entries = std::move(*installed);
    }
    for (const std::string& name : pending.filesIn("plugin/upgrade")) {
        if (!listed(entries, name, style)) {
            entries.push_back({name, false});
        }
    }
    std::sort(
        entries.begin(), entries.end(),
        [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

void checkPlugins(VerifyReport& report, const std::string& root, PathStyle style,
                  const PendingTree& pending) {
    // Said only where the package changes what the promotion meets.
    const std::string check =
        std::string(kCheck) +
        (pending.makesDirectory("plugin") ? " after the pending upgrade" : "");
    const std::string upgradeDir = joinPath({root, "plugin", "upgrade"});
    DirCheck plugins = isDirExists(joinPath({root, "plugin"}));
    DirCheck upgrades = isDirExists(upgradeDir);
    const bool pluginAfter = plugins.isDir || pending.makesDirectory("plugin");
    const bool upgradeAfter = upgrades.isDir || pending.makesDirectory("plugin/upgrade");
    if (!pluginAfter || !plugins.error.ok() || !upgradeAfter || !upgrades.error.ok()) {
        report.held(check + " (the start promotes nothing)");
        return;
    }
    Result<std::vector<platform::DirEntry>> entries = waitingAfter(upgradeDir, style, pending);
    if (!entries) {
        report.fail(check, startStopsWith("move fail: " + entries.error().text()));
        return;
    }
    for (const platform::DirEntry& entry : *entries) {
        if (!isPluginArchive(entry)) {
            continue;
        }
        if (directoryAfter(root, "plugin/" + entry.name, pending)) {
            report.fail(check, "a directory stands at plugin/" + entry.name +
                                   ", so the start stops with \"err:  " +
                                   renameFailure(entry.name, style) + "\" and the system's reason");
            return;
        }
    }
    report.held(check);
}

}  // namespace velmora
