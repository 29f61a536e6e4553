/*
 * Sorts the archive's targets into those left unwritten, those rewritten in place and those set
 * aside, and begins the journal before unzip writes anything, so that a failure in either can be
 * undone.
 */
#include "launcher/undoable_extraction.h"

#include <utility>

#include "startup/console_line.h"
#include "zip/unzip.h"

namespace velmora {

Status extractUndoably(const ZipArchive& archive, const std::string& dest,
                       std::vector<std::string> excludeFiles, const JournalBinding& binding,
                       const std::string& release, UpgradeJournal& journal) {
    Result<std::vector<ExtractionTarget>> targets = extractionTargets(archive, dest, excludeFiles);
    if (!targets) {
        return targets.error();
    }
    std::vector<ExtractionTarget> written;
    // The lock file falls in neither branch: it is still extracted, but the journal does not name
    // it, so an undo leaves it alone.
    for (ExtractionTarget& target : *targets) {
        if (journal.leavesUnwritten(target.path)) {
            excludeFiles.push_back(target.entryName);
        } else if (!journal.writesInPlace(target.path)) {
            written.push_back(std::move(target));
        }
    }
    Status extracted = journal.begin(binding, written, release);
    // A failed begin may have moved some files already, so it too falls through to the undo, which
    // does nothing if begin stopped at a journal already kept.
    if (extracted.ok()) {
        extracted =
            unzip(archive, dest, excludeFiles, Durability::synced,
                  [&journal](const std::string& target) { return journal.keepAttributes(target); });
    }
    if (extracted.ok()) {
        return journal.markApplied();
    }
    // What could not be put back stays in the journal: the next start tries
    // again before it applies anything.
    if (Status back = journal.undoExtraction(); !back.ok()) {
        consoleLine("putting back the replaced files failed: " + back.error().text());
    }
    return extracted;
}

}  // namespace velmora
