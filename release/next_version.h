#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/error.h"
#include "base/path.h"
#include "platform/platform.h"
#include "release/delivered_files.h"
#include "release/recovered_tree.h"

namespace velmora {

// The files below the installation root that a start checks, besides its
// own starter; '/' separating.
inline constexpr const char* kApplicationName = "target/velmora.jar";
inline constexpr const char* kRuntimeName = "jre.zip";
inline constexpr const char* kSettingsName = "config.yaml";

// The checked files as the next start finds them once a pending package is
// applied, each read once: what the package brings, else what is installed.
struct NextVersion {
    std::string root;                 // the installation, as findings name it
    PathStyle style;                  // the rules the starter's paths follow
    std::string starterName;          // below the root, '/' separating
    std::set<std::string> delivered;  // the checked files the package brings
    // None where the start finds no config.yaml to read: it goes on with the
    // defaults then.
    std::optional<Result<std::string>> settings;
    Result<std::string> starter;
    Result<platform::Sha256> application;
    Result<std::string> runtime;
};

// The next version below `root`, with what `delivered` took from a pending
// package (none when nothing is pending), and the installed files read where
// `recovered` says an interrupted upgrade's put-back leaves them (as they
// stand without one).
NextVersion nextVersion(const std::string& root, PathStyle style, const std::string& starterName,
                        DeliveredFiles* delivered, const RecoveredTree* recovered);

}  // namespace velmora
