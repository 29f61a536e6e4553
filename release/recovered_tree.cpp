#include "release/recovered_tree.h"

#include "platform/platform.h"
#include "release/journal_file.h"

namespace velmora {

RecoveredTree::RecoveredTree(const std::string& root, PathStyle style)
    : root_(root), style_(style) {
    Result<Journal> journal = loadJournal(root);
    if (!journal ||
        (journal->state != JournalState::setAside && journal->state != JournalState::puttingBack)) {
        return;
    }
    interrupted_ = true;
    for (std::size_t i = 0; i < journal->replaced.size(); ++i) {
        const std::string aside = asidePath(root, i);
        // Not aside: never moved, or back already; it stands in its place.
        if (platform::statPath(aside)) {
            changed_.emplace_back(joinPath({root, journal->replaced[i]}, style), aside);
        }
    }
    for (const std::string& made : journal->createdFiles) {
        changed_.emplace_back(joinPath({root, made}, style), std::nullopt);
    }
}

std::optional<std::string> RecoveredTree::pathOf(std::string_view name) const {
    const std::string path = joinPath({root_, name}, style_);
    for (const auto& [changed, original] : changed_) {
        if (samePathName(changed, path, style_)) {
            return original;
        }
    }
    return joinPath({root_, name});
}

}  // namespace velmora
