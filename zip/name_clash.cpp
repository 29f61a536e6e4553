#include "zip/name_clash.h"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

Error packageClash(const std::string& needsFolder, const std::string& file) {
    return Error("name clash in the package: \"" + needsFolder + "\" needs a folder where \"" +
                 file + "\" is a file");
}

Error folderReplaced(const PlacedEntry& entry) {
    return Error("name clash with the installation: \"" + entry.name +
                 "\" would replace the folder " + entry.target);
}

Error fileInTheWay(const PlacedEntry& entry, const std::string& file) {
    return Error("name clash with the installation: \"" + entry.name +
                 "\" needs a folder where the file " + file + " stands");
}

struct KeyedEntry {
    std::string key;
    std::size_t index = 0;

    bool operator<(const KeyedEntry& other) const { return key < other.key; }
};

std::vector<KeyedEntry> byKey(const std::vector<PlacedEntry>& entries, PathStyle style) {
    std::vector<KeyedEntry> keyed;
    keyed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keyed.push_back({pathNameKey(entries[i].target, style), i});
    }
    std::sort(keyed.begin(), keyed.end());
    return keyed;
}

// An entry that needs a folder at the file `key` names: a folder entry of
// that very name, or any entry below it. Sorted by key, the names below
// "a" are exactly those from "a/" on that begin with it.
const KeyedEntry* needingFolderAt(const std::string& key, const std::vector<KeyedEntry>& keyed,
                                  const std::vector<PlacedEntry>& entries, PathStyle style) {
    auto same = std::equal_range(keyed.begin(), keyed.end(), KeyedEntry{key, 0});
    for (auto it = same.first; it != same.second; ++it) {
        if (entries[it->index].isDir) {
            return &*it;
        }
    }
    const std::string below = key + style.separator;
    auto first = std::lower_bound(same.second, keyed.end(), KeyedEntry{below, 0});
    if (first != keyed.end() && first->key.compare(0, below.size(), below) == 0) {
        return &*first;
    }
    return nullptr;
}

// What stands at each path of the tree, asked once for every folder found.
class TreeView {
  public:
    TreeView(const StandingProbe& tree, PathStyle style) : tree_(tree), style_(style) {}

    Standing at(const std::string& path) {
        std::string key = pathNameKey(path, style_);
        if (folders_.count(key) != 0) {
            return Standing::folder;
        }
        const Standing standing = tree_(path);
        if (standing == Standing::folder) {
            folders_.insert(std::move(key));
        }
        return standing;
    }

  private:
    const StandingProbe& tree_;
    PathStyle style_;
    std::set<std::string> folders_;
};

// The entry's parents from the top down; whether all of them stand as
// folders, stopping at the first one that is not.
Result<bool> parentsStand(const PlacedEntry& entry, std::size_t below, TreeView& view,
                          PathStyle style) {
    for (std::size_t next = entry.target.find(style.separator, below); next != std::string::npos;
         next = entry.target.find(style.separator, next + 1)) {
        const std::string parent = entry.target.substr(0, next);
        const Standing standing = view.at(parent);
        if (standing == Standing::file) {
            return fileInTheWay(entry, parent);
        }
        if (standing == Standing::nothing) {
            return false;
        }
    }
    return true;
}

Status fitsItsPlace(const PlacedEntry& entry, TreeView& view) {
    const Standing standing = view.at(entry.target);
    if (entry.isDir && standing == Standing::file) {
        return fileInTheWay(entry, entry.target);
    }
    if (!entry.isDir && standing == Standing::folder) {
        return folderReplaced(entry);
    }
    return {};
}

}  // namespace

Standing emptyTree(const std::string& /*path*/) {
    return Standing::nothing;
}

Status checkPackageNames(const std::vector<PlacedEntry>& entries, PathStyle style) {
    const std::vector<KeyedEntry> keyed = byKey(entries, style);
    for (const PlacedEntry& entry : entries) {
        if (entry.isDir) {
            continue;
        }
        if (const KeyedEntry* needing =
                needingFolderAt(pathNameKey(entry.target, style), keyed, entries, style)) {
            return packageClash(entries[needing->index].name, entry.name);
        }
    }
    return {};
}

Status checkNamesFitTree(const std::vector<PlacedEntry>& entries, std::string_view dest,
                         PathStyle style, const StandingProbe& tree) {
    // Every target begins with the cleaned destination and one separator:
    // the path guard made sure of it.
    const std::size_t below = cleanPath(dest, style).size() + 1;
    TreeView view(tree, style);
    for (const PlacedEntry& entry : entries) {
        Result<bool> parents = parentsStand(entry, below, view, style);
        if (!parents) {
            return parents.error();
        }
        if (!*parents) {
            continue;
        }
        if (Status fits = fitsItsPlace(entry, view); !fits.ok()) {
            return fits;
        }
    }
    return {};
}

}  // namespace velmora
