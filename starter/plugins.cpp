#include "starter/plugins.h"

#include <algorithm>
#include <string_view>

#include "base/format.h"
#include "base/path.h"
#include "platform/platform.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

// From the last '.' to the end, unless a separator comes after it.
std::string_view extensionOf(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;) {
        if (isPathSeparator(name[i])) {
            return {};
        }
        if (name[i] == '.') {
            return name.substr(i);
        }
    }
    return {};
}

// A directory that is absent, not a directory or unexaminable means there is
// nothing to promote; the start goes on.
bool isUsableDir(const std::string& path) {
    DirCheck check = isDirExists(path);
    return check.isDir && check.error.ok();
}

Status moveOne(const std::string& oldPath, const std::string& newPath) {
    if (Status failed = platform::renameReplace(oldPath, newPath); !failed.ok()) {
        return Error::wrap("rename fail " + quoted(oldPath) + " -> " + quoted(newPath) + ": ",
                           failed.error());
    }
    consoleLine("renamed: " + oldPath + " -> " + newPath);
    return {};
}

}  // namespace

bool isPluginArchive(const platform::DirEntry& entry) {
    return !entry.isDir && extensionOf(entry.name) == ".jar";
}

DirCheck isDirExists(const std::string& path) {
    Result<platform::FileInfo> info = platform::statPath(path);
    if (!info) {
        return DirCheck{false, info.error().isNotExist() ? Status() : Status(info.error())};
    }
    return DirCheck{info->isDir, Status()};
}

Status moveJarFiles(const std::string& fromDir, const std::string& toDir) {
    if (!isUsableDir(toDir) || !isUsableDir(fromDir)) {
        return {};
    }
    Result<std::vector<platform::DirEntry>> entries = platform::listDir(fromDir);
    if (!entries) {
        return entries.error();
    }
    std::sort(
        entries->begin(), entries->end(),
        [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
    for (const platform::DirEntry& entry : *entries) {
        if (!isPluginArchive(entry)) {
            continue;
        }
        if (Status failed = moveOne(joinPath({fromDir, entry.name}), joinPath({toDir, entry.name}));
            !failed.ok()) {
            return failed;
        }
    }
    return {};
}

}  // namespace velmora
