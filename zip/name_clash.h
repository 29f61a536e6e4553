#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path.h"

namespace velmora {

// What stands at a path, as far as the names of an extraction go.
enum class Standing { nothing, file, folder };
using StandingProbe = std::function<Standing(const std::string& path)>;

// A tree with nothing in it: the destination an extraction empties first.
Standing emptyTree(const std::string& path);

// An entry as the extraction places it: its stored name, where it lands
// (entryTarget's cleaned path) and whether it makes a folder there.
struct PlacedEntry {
    std::string name;
    std::string target;
    bool isDir = false;
};

// Refuses entries that want a file and a folder of one name, under `style`'s
// letter-case rules: a file entry "a" and an entry below it ("a/b") or a
// folder entry "a/". Whichever comes first, the extraction would stop at the
// second or leave the first half done. Several file entries on one file are
// no clash: each overwrites the one before, and the last one wins.
// "name clash in the package: \"%s\" needs a folder where \"%s\" is a file".
Status checkPackageNames(const std::vector<PlacedEntry>& entries, PathStyle style);

// Refuses entries that do not fit what stands below `dest`: a file entry
// where a folder stands ("name clash with the installation: \"%s\" would
// replace the folder %s"), and an entry that needs a folder where a file
// stands, at its own place or at one of its parents ("name clash with the
// installation: \"%s\" needs a folder where the file %s stands"). Each
// existing folder is asked about once; below a path where nothing stands
// nothing more is asked.
Status checkNamesFitTree(const std::vector<PlacedEntry>& entries, std::string_view dest,
                         PathStyle style, const StandingProbe& tree);

}  // namespace velmora
