#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/path.h"
#include "release/recovered_tree.h"
#include "velmora-package/verify_report.h"
#include "zip/reader.h"

namespace velmora {

// The installation as verify sees it: the root as given, the root as the
// launcher names it (absolute, as it extracts below it) and the rules of its
// system.
struct VerifiedRoot {
    std::string root;
    std::string absolute;
    PathStyle style;
    // The files as the launcher's next start finds them, once it has put an
    // interrupted upgrade back.
    RecoveredTree recovered;
};

// A pending package the launcher will apply, and which of the checked files
// (the starter, the application archive, the runtime archive, by their names
// below the root) an entry of it replaces.
struct PendingUpgrade {
    std::optional<ZipArchive> package;
    std::map<std::string, std::size_t> replaced;  // checked name -> entry index
};

// The task file read as the launcher reads it, the package found or not,
// and the package run through the launcher's own check without writing: a
// package it refuses is left pending while the installed version starts.
PendingUpgrade checkPendingUpgrade(VerifyReport& report, const VerifiedRoot& at,
                                   const std::string& starterName);

}  // namespace velmora
