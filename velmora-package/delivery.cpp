#include "velmora-package/delivery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path.h"
#include "velmora-package/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The launcher skips its own executable; on windows its name is compared as
// Windows compares names.
bool isLauncher(const std::string& name) {
    return samePathName(name, "launcher.exe", kWindowsStyle) || name == "launcher";
}

Status refusalOf(const std::string& name, const fs::file_status& status) {
    if (name.find('\\') != std::string::npos) {
        return Error(name + ": a backslash in a name separates directories in the installation");
    }
    if (fs::is_symlink(status)) {
        return Error(name + " is a symbolic link: a package carries files and directories only");
    }
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
        return Error(name + " is neither a file nor a directory");
    }
    return {};
}

Status listBelow(const fs::path& dir, const std::string& prefix, std::vector<DeliveredItem>& out) {
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.emplace_back(utf8Of(it->path().filename()), it->path());
    }
    if (ec) {
        return Error("cannot list " + utf8Of(dir) + ": " + ec.message());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, path] : entries) {
        fs::file_status status = fs::symlink_status(path, ec);
        if (Status refused = refusalOf(prefix + name, status); !refused.ok()) {
            return refused;
        }
        if (prefix.empty() && isLauncher(name)) {
            return Error(name +
                         ": the launcher never replaces itself, so a package must not "
                         "carry it at its top level");
        }
        bool isDirectory = fs::is_directory(status);
        out.push_back({prefix + name + (isDirectory ? "/" : ""), utf8Of(path), isDirectory});
        if (isDirectory) {
            if (Status failed = listBelow(path, prefix + name + "/", out); !failed.ok()) {
                return failed;
            }
        }
    }
    return {};
}

}  // namespace

Result<std::vector<DeliveredItem>> listDelivery(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(pathFromUtf8(dir), ec)) {
        return Error("no directory " + dir);
    }
    std::vector<DeliveredItem> items;
    if (Status failed = listBelow(pathFromUtf8(dir), "", items); !failed.ok()) {
        return failed.error();
    }
    // By the whole name, which still puts each directory before what it holds.
    std::sort(items.begin(), items.end(),
              [](const DeliveredItem& a, const DeliveredItem& b) { return a.name < b.name; });
    return items;
}

const DeliveredItem* findDelivered(const std::vector<DeliveredItem>& delivery,
                                   std::string_view name, PathStyle style) {
    const std::string wanted = cleanPath(name, style);
    for (const DeliveredItem& item : delivery) {
        if (!item.isDirectory && samePathName(cleanPath(item.name, style), wanted, style)) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace velmora
