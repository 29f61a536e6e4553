/*
 * Sorts the archive's targets by what the SetAside says of each, has it begin with those to be set
 * aside, and only then unzips. A failure in either step leads to the same put-back.
 */
#include "launcher/undoable_extraction.h"

#include <utility>

#include "startup/console_line.h"
#include "zip/unzip.h"

namespace velmora {

Status extractUndoably(const ZipArchive& archive, const std::string& dest,
                       std::vector<std::string> excludeFiles, SetAside& aside) {
    Result<std::vector<ExtractionTarget>> targets = extractionTargets(archive, dest, excludeFiles);
    if (!targets) {
        return targets.error();
    }
    std::vector<ExtractionTarget> written;
    for (ExtractionTarget& target : *targets) {
        if (aside.leavesUnwritten(target.path)) {
            // Added to this function's own copy of the list, so the unzip below skips the entry
            // too.
            excludeFiles.push_back(target.entryName);
        } else if (!aside.writesInPlace(target.path)) {
            // A target written in place is still extracted, but begin is not told of it.
            written.push_back(std::move(target));
        }
    }
    Status extracted = aside.begin(written);
    if (extracted.ok()) {
        extracted =
            unzip(archive, dest, excludeFiles, Durability::synced,
                  [&aside](const std::string& target) { return aside.keepAttributes(target); });
    }
    if (!extracted.ok()) {
        // What could not be put back stays recorded: the next start tries
        // again before it applies anything.
        if (Status back = aside.putBack(); !back.ok()) {
            consoleLine("putting back the replaced files failed: " + back.error().text());
        }
    }
    // A put-back that fails is only logged; the caller still gets the first error.
    return extracted;
}

}  // namespace velmora
