#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velmora-package/verify_upgrade.h"

namespace velmora {

// What a pending package puts below the installation root, each entry named
// by the target the launcher's extraction gives it; empty without a package.
// Names asked about are below the root, '/' separating.
class PendingTree {
  public:
    PendingTree(const PendingUpgrade& pending, const VerifiedRoot& at);

    // Whether the package makes a directory at `name`: an entry of the
    // directory itself or of anything below it.
    bool makesDirectory(std::string_view name) const;
    // The names of the files the package puts directly in the directory `dir`.
    std::vector<std::string> filesIn(std::string_view dir) const;

  private:
    struct Target {
        std::string path;
        bool isDirectory = false;
    };

    std::string pathOf(std::string_view name) const;

    const VerifiedRoot& at_;
    std::vector<Target> targets_;
};

}  // namespace velmora
