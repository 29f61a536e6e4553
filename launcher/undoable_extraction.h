#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "launcher/upgrade_journal.h"
#include "release/upgrade_journal.h"
#include "zip/reader.h"

namespace velmora {

// Extracts `archive` over the installation root `dest` as `unzip` does,
// synced, all or nothing: the journal, bound to `binding`, is begun and
// every file the extraction replaces set aside first (the file written in
// its place gets its attributes, as a file rewritten in place keeps them),
// entries that would land in the journal's folder or on the task file are
// left unwritten, and a failure puts everything back before it returns the
// extraction's error. Once it returns without one, the journal says
// applied, with the `release` the package brings (empty for none).
Status extractUndoably(const ZipArchive& archive, const std::string& dest,
                       std::vector<std::string> excludeFiles, const JournalBinding& binding,
                       const std::string& release, UpgradeJournal& journal);

}  // namespace velmora
