#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "launcher/own_executable.h"
#include "zip/extraction_check.h"
#include "zip/name_clash.h"
#include "zip/reader.h"

namespace velmora {

// The installation a version package is applied over, as its check sees it.
// Files below the root that the package must leave unwritten are named by
// paths of the root's form.
struct PackageSite {
    std::string root;  // absolute, as the entries land below it
    PathStyle style;
    // The running launcher, when the system tells where it is: it cannot be
    // opened for writing, so any name of it, anywhere, fails every start.
    std::optional<std::string> launcher;
    // The package itself, which the extraction is reading (writing it
    // truncates the archive under the reader and leaves a package that no
    // later start can open), and the task file, which only the launcher's
    // deletion may touch. Their other names are looked for beside them
    // only, where Windows keeps a short name: asking an identity opens both
    // files, and asking it of every entry for every kept file costs seconds
    // for a package of thousands of files under Wine.
    std::vector<std::string> keptFiles;
};

// How the check looks at the disk: whether two paths are one file, and
// what stands at a path.
struct SiteProbes {
    SameFileProbe sameFile;
    StandingProbe standing;
};

// What stands at a path of this system, following links as the
// extraction's opening does.
Standing standingOnDisk(const std::string& path);

// The entries the launcher leaves unwritten: "launcher.exe" as stored, and
// every entry that lands on one of the kept files under any name of it.
std::vector<std::string> packageExclusions(const ZipArchive& package, const PackageSite& site,
                                           const SameFileProbe& sameFile);

// Everything the launcher can know of the package before its first write:
// the exclusions, then the extraction check over what stands at the site.
// Returns the exclusions to extract with when the package applies, and the
// reason it is refused otherwise. The data the check reads passes through
// `pieces` (extraction_check.h).
Result<std::vector<std::string>> checkPackage(const ZipArchive& package, const PackageSite& site,
                                              const SiteProbes& probes,
                                              const EntryPieces& pieces = {});

}  // namespace velmora
