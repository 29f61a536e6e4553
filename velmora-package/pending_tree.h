#pragma once

#include <cstddef>
#include <optional>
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

    // The last file entry landing on `name`, which wins over those before.
    std::optional<std::size_t> fileAt(std::string_view name) const;
    // Whether the package makes a directory at `name`: an entry of the
    // directory itself or of anything below it.
    bool makesDirectory(std::string_view name) const;
    // The names of the files the package puts directly in the directory `dir`.
    std::vector<std::string> filesIn(std::string_view dir) const;
    // The data of the entry `index`, its CRC checked.
    Result<std::string> bytesOf(std::size_t index) const;

  private:
    struct Target {
        std::string path;
        std::size_t index = 0;
        bool isDirectory = false;
    };

    std::string pathOf(std::string_view name) const;

    const VerifiedRoot& at_;
    const ZipArchive* package_ = nullptr;
    std::vector<Target> targets_;
};

}  // namespace velmora
