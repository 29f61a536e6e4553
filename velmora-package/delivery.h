#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path.h"

namespace velmora {

// One file or directory of a version package's source directory, named as
// in the package: relative to the installation root, '/' separating,
// directories ending in '/'.
struct DeliveredItem {
    std::string name;
    std::string path;  // where it lies now
    bool isDirectory = false;
};

// One entry of a directory tree as it stands, named as DeliveredItem is.
struct TreeEntry {
    enum class Kind { file, directory, link, special };
    std::string name;
    std::string path;
    Kind kind = Kind::file;
};

// Whether a top-level name of a tree is passed over by listTree, neither
// listed nor entered.
using TopLevelFilter = std::function<bool(std::string_view name)>;

// Everything below `dir` but the top-level names `leaveOut` holds, sorted by
// name; links are listed, not followed. Nothing is refused but what cannot
// be listed.
Result<std::vector<TreeEntry>> listTree(const std::string& dir, const TopLevelFilter& leaveOut);

// Why a package must not carry `entry` as it stands: a link or a special
// file (a package carries files and directories only), or a name holding a
// backslash (a separator in the installation).
Status undeliverable(const TreeEntry& entry);

// Whether the launcher skips the top-level entry `name` as its own
// executable.
bool isTopLevelLauncher(std::string_view name);

// Everything below `dir`, sorted by name (so each directory comes before
// what it holds), so the same tree always gives the same list.
// What is undeliverable is refused, and so is a top-level launcher (it never
// replaces itself); the top-level names `leaveOut` holds are passed over.
Result<std::vector<DeliveredItem>> listDelivery(const std::string& dir,
                                                const TopLevelFilter& leaveOut);

// The delivered file that lands where `name` stands in the installation, its
// name compared as the target's file system compares names: on Windows
// Target/velmora.jar replaces target/velmora.jar. Null when there is none.
const DeliveredItem* findDelivered(const std::vector<DeliveredItem>& delivery,
                                   std::string_view name, PathStyle style);

}  // namespace velmora
