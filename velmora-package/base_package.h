#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "velmora-package/arguments.h"

namespace velmora {

// version-package --from NEW --base OLD: a package of the files of the new
// release's whole installation tree that are new or differ from the previous
// release's, under the rules of every version package. An installation of
// OLD holds NEW once it is applied, but for what no package can do, which
// the warnings name: remove a file, replace the launcher.
struct BasePackage {
    std::string bytes;
    std::size_t fullSize = 0;           // of a full package of NEW, made in memory
    std::vector<std::string> contents;  // one line for each file it carries
    std::vector<std::string> warnings;
};

Result<BasePackage> packageSinceBase(const Arguments& args);

}  // namespace velmora
