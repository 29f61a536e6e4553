#pragma once

// The journal's file itself: what it holds, its bytes, and its durable
// writing. Shared by the launcher, which writes every state but proven, and
// the starter, which writes proven.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "release/upgrade_journal.h"

namespace velmora {

// Everything the journal holds. Paths are relative to the installation
// root.
struct Journal {
    JournalState state = JournalState::setAside;
    JournalBinding binding;
    std::uint32_t starts = 0;
    std::vector<std::string> replaced;      // the i-th lies aside as "i / 64" / "i % 64"
    std::vector<std::string> createdFiles;  // absent before the application
    std::vector<std::string> createdDirs;   // absent before: the outermost of each made chain
    // The release a signed package brings, "X.Y.Z"; empty for a package
    // judged by no update key. It becomes the installation's own once the
    // version is proven, never before.
    std::string release;

    bool operator==(const Journal&) const = default;
};

// The journal as bytes closed by their own digest, so that a journal cut
// short or damaged tells itself apart from a whole one.
std::string encodeJournal(const Journal& journal);
// The reason, a short lower-case phrase, for bytes that are no whole journal.
Result<Journal> decodeJournal(std::string_view bytes);

std::string journalFolderPath(const std::string& root);
std::string journalFilePath(const std::string& root);
// Where the `index`-th replaced file lies aside: 64 to a folder, so that a
// system that reads a directory through to look a new name up (Wine does,
// to match names in any letter case) does not pay for every file aside.
std::string asidePath(const std::string& root, std::size_t index);
// The folder of the `index`-th replaced file; the first file of each is a
// multiple of `kFilesPerAsideFolder`.
std::string asideFolderPath(const std::string& root, std::size_t index);
inline constexpr std::size_t kFilesPerAsideFolder = 64;

// The journal as it stands: an error of Kind::notExist when there is none,
// otherwise the reason it cannot be read.
Result<Journal> loadJournal(const std::string& root);

// Replaces the journal by `journal`: written to a file of its own, synced,
// renamed over the journal and the folder synced, so a reader finds the old
// one or the new one whole. The folder exists.
Status storeJournal(const std::string& root, const Journal& journal);

}  // namespace velmora
