/*
 * Walks a directory tree and turns it into the sorted list of what a package carries. listTree
 * gathers entries through the recursive listBelow; listDelivery takes that list, stops at the
 * first entry that undeliverable or isTopLevelLauncher objects to, and converts the others.
 * findDelivered then searches such a list by the target's path rules. Directory names end in '/'
 * throughout, so the checks strip it before they compare or report a name.
 */
#include "velmora-package/delivery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path.h"
#include "velmora-package/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Expects a status from symlink_status: one that followed links would show a link to a directory
// as a directory, and listBelow would enter it.
TreeEntry::Kind kindOf(const fs::file_status& status) {
    if (fs::is_symlink(status)) {
        return TreeEntry::Kind::link;
    }
    if (fs::is_directory(status)) {
        return TreeEntry::Kind::directory;
    }
    return fs::is_regular_file(status) ? TreeEntry::Kind::file : TreeEntry::Kind::special;
}

// `prefix` is the name of `dir` relative to the root with a closing '/', and is empty only at the
// root. That is what limits `leaveOut` to top-level names.
Status listBelow(const fs::path& dir, const std::string& prefix, const TopLevelFilter& leaveOut,
                 std::vector<TreeEntry>& out) {
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.emplace_back(utf8Of(it->path().filename()), it->path());
    }
    // A failed increment also ends the loop, so only `ec` tells a broken listing from a complete
    // one.
    if (ec) {
        return Error("cannot list " + utf8Of(dir) + ": " + ec.message());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, path] : entries) {
        if (prefix.empty() && leaveOut && leaveOut(name)) {
            continue;
        }
        // An entry whose status cannot be read comes out as special, so listDelivery refuses it
        // instead of dropping it silently.
        const TreeEntry::Kind kind = kindOf(fs::symlink_status(path, ec));
        const bool isDirectory = kind == TreeEntry::Kind::directory;
        out.push_back({prefix + name + (isDirectory ? "/" : ""), utf8Of(path), kind});
        if (isDirectory) {
            if (Status failed = listBelow(path, prefix + name + "/", nullptr, out); !failed.ok()) {
                return failed;
            }
        }
    }
    return {};
}

}  // namespace

Result<std::vector<TreeEntry>> listTree(const std::string& dir, const TopLevelFilter& leaveOut) {
    std::error_code ec;
    if (!fs::is_directory(pathFromUtf8(dir), ec)) {
        return Error("no directory " + dir);
    }
    std::vector<TreeEntry> entries;
    // listBelow sorts bare names, which puts directory "a" before "a.txt". The sort by whole name
    // below reverses them, as '.' comes before '/' and so "a.txt" before "a/".
    if (Status failed = listBelow(pathFromUtf8(dir), "", leaveOut, entries); !failed.ok()) {
        return failed.error();
    }
    // By the whole name, which still puts each directory before what it holds.
    std::sort(entries.begin(), entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
    return entries;
}

Status undeliverable(const TreeEntry& entry) {
    std::string name = entry.name;
    if (entry.kind == TreeEntry::Kind::directory) {
        name.pop_back();
    }
    if (name.find('\\') != std::string::npos) {
        return Error(name + ": a backslash in a name separates directories in the installation");
    }
    if (entry.kind == TreeEntry::Kind::link) {
        return Error(name + " is a symbolic link: a package carries files and directories only");
    }
    if (entry.kind == TreeEntry::Kind::special) {
        return Error(name + " is neither a file nor a directory");
    }
    return {};
}

// On windows the launcher's name is compared as Windows compares names; a
// directory of that name cannot be written over the launcher either.
bool isTopLevelLauncher(std::string_view name) {
    // A directory "launcher/" is compared as "launcher". Deeper entries keep their prefix, so
    // "bin/launcher" does not match.
    if (name.ends_with('/')) {
        name.remove_suffix(1);
    }
    return samePathName(name, "launcher.exe", kWindowsStyle) || name == "launcher";
}

Result<std::vector<DeliveredItem>> listDelivery(const std::string& dir,
                                                const TopLevelFilter& leaveOut) {
    Result<std::vector<TreeEntry>> tree = listTree(dir, leaveOut);
    if (!tree) {
        return tree.error();
    }
    std::vector<DeliveredItem> items;
    for (const TreeEntry& entry : *tree) {
        if (Status refused = undeliverable(entry); !refused.ok()) {
            return refused.error();
        }
        if (isTopLevelLauncher(entry.name)) {
            // For a file, find gives npos and the whole name is kept; "launcher/" is reported as
            // "launcher".
            return Error(std::string(entry.name, 0, entry.name.find('/')) +
                         ": the launcher never replaces itself, so a package must not "
                         "carry it at its top level");
        }
        items.push_back({entry.name, entry.path, entry.kind == TreeEntry::Kind::directory});
    }
    return items;
}

// The result points into `delivery`, so it holds only as long as that vector lives and is not
// changed. Directories never match, even under the wanted name.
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
