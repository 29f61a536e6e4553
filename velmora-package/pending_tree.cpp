#include "velmora-package/pending_tree.h"

#include "base/path.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"

namespace velmora {

PendingTree::PendingTree(const PendingUpgrade& pending, const VerifiedRoot& at) : at_(at) {
    if (!pending.package) {
        return;
    }
    for (const ZipEntry& entry : pending.package->entries()) {
        // The package passed the launcher's path guard already.
        if (Result<std::string> target = entryTarget(at.absolute, entry.name, at.style)) {
            const bool isDirectory =
                entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir;
            targets_.push_back({std::move(*target), isDirectory});
        }
    }
}

std::string PendingTree::pathOf(std::string_view name) const {
    return joinPath({at_.absolute, name}, at_.style);
}

bool PendingTree::makesDirectory(std::string_view name) const {
    const std::string path = pathOf(name);
    for (const Target& target : targets_) {
        if (target.isDirectory && samePathName(target.path, path, at_.style)) {
            return true;
        }
        // The separator test keeps whole names apart: for "jre", a target "jre/bin/java.exe"
        // counts, but "jre2/a" does not, its next character being '2'.
        if (target.path.size() > path.size() && isPathSeparator(target.path[path.size()]) &&
            samePathName(std::string_view(target.path).substr(0, path.size()), path, at_.style)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> PendingTree::filesIn(std::string_view dir) const {
    const std::string path = pathOf(dir);
    std::vector<std::string> names;
    for (const Target& target : targets_) {
        if (!target.isDirectory && samePathName(dirPath(target.path, at_.style), path, at_.style)) {
            // The extra 1 skips the separator. Names keep the package's letter case, and two
            // entries landing on one file give its name twice.
            names.push_back(target.path.substr(path.size() + 1));
        }
    }
    return names;
}

}  // namespace velmora
