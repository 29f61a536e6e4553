#pragma once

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

// Everything below `dir`, sorted by name (so each directory comes before
// what it holds), so the same tree always gives the same list.
// Links and special files are refused (a package carries files and
// directories only), and so is anything the launcher would not write as
// named: a top-level launcher (it never replaces itself) and a name holding
// a backslash (a separator in the installation).
Result<std::vector<DeliveredItem>> listDelivery(const std::string& dir);

// The delivered file that lands where `name` stands in the installation, its
// name compared as the target's file system compares names: on Windows
// Target/velmora.jar replaces target/velmora.jar. Null when there is none.
const DeliveredItem* findDelivered(const std::vector<DeliveredItem>& delivery,
                                   std::string_view name, PathStyle style);

}  // namespace velmora
