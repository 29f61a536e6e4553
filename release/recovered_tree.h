#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"

namespace velmora {

// The installation as the launcher's next start will leave it once it has
// ended what an interrupted upgrade left (its journal set aside or putting
// back): every original back in its place, what the upgrade made gone. An
// installation with no such journal stands as it is.
class RecoveredTree {
  public:
    RecoveredTree() = default;
    // For the installation at `root` (as this system reaches it), whose
    // names follow `style`.
    RecoveredTree(const std::string& root, PathStyle style);

    // Whether a start will put an interrupted upgrade back first.
    bool interrupted() const { return interrupted_; }
    // The file that holds what `name` (below the root) will hold then: its
    // original where it lies aside, else the file itself; nothing for a file
    // the interrupted upgrade made.
    std::optional<std::string> pathOf(std::string_view name) const;

  private:
    std::string root_;
    PathStyle style_ = nativePathStyle();
    bool interrupted_ = false;
    // Each name changed, joined below the root, with where its original lies.
    std::vector<std::pair<std::string, std::optional<std::string>>> changed_;
};

}  // namespace velmora
