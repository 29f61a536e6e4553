#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "release/journal_file.h"
#include "release/upgrade_journal.h"
#include "zip/unzip.h"

namespace velmora {

// The launcher's side of the upgrade journal (release/upgrade_journal.h):
// the files an application of a version package replaces are moved into
// `version/setaside` (on the installation's volume, so a rename moves them
// there and back) and kept there, with the journal that names them and the
// package they belong to, until the new version is proven or put back.
//
// After a kill or a power cut at any moment of any operation here, the next
// `recover` finds the installation wholly as it was before the package or,
// once `markApplied` has returned, wholly as the package left it, never a
// mix: no original is lost while the journal names it, and no file the
// package did not write is removed.
class UpgradeJournal {
  public:
    static constexpr const char* kTaskFile = "version-task.txt";

    // For the installation rooted at `dest`.
    explicit UpgradeJournal(const std::string& dest);

    // Whether an extraction's target lies in the journal's folder or is the
    // task file: such an entry is left unwritten, as nothing may change what
    // a later start relies on.
    bool leavesUnwritten(const std::string& target) const;
    // Whether a target is the installation's lock file under any of its
    // names, which its holder keeps open: Windows renames no such file, so it
    // is rewritten in place and never put back (its bytes mean nothing).
    bool writesInPlace(const std::string& target) const;

    // Ends what an interrupted run left, with a hold budget of its own:
    // an upgrade cut short while its files were being set aside or
    // extracted is put back whole, whatever the task file now says (nothing
    // was applied over it since); a put-back cut short is finished; whatever
    // stands at the folder's name that is no folder is moved out of the way.
    // Returns the journal as it then stands, for the caller to judge by
    // state and binding. A journal that cannot be read is left as it is,
    // reported as unreadable.
    Result<JournalReading> recover();

    // Writes the journal (state set aside, bound to `binding`, naming what
    // `targets` change and the `release` a signed package brings, empty for
    // none) and brings it to the disk, then moves every file they replace
    // aside; all of it on the disk when it returns. Fails, changing nothing,
    // while a journal is kept.
    Status begin(const JournalBinding& binding, const std::vector<ExtractionTarget>& targets,
                 const std::string& release = {});
    // Gives a file the extraction wrote where it replaced one the attributes
    // of the file it replaced, as a file rewritten in place keeps them.
    Status keepAttributes(const std::string& target) const;
    // After a failed `begin` or extraction, with a hold budget of its own
    // (nothing when this run began no journal): every
    // original back, what the package made removed, the journal gone, all on
    // the disk. The task file is left as it stands, so the package stays
    // pending.
    Status undoExtraction();
    // The extraction is on the disk: the version is on probation with no
    // start counted yet. Called before the task file's deletion.
    Status markApplied();
    // Counts a start of the applied version before its starter runs, on the
    // disk when it returns; the count including this one.
    Result<std::uint32_t> countStart();
    // Puts the previous version back, with a hold budget of its own: every
    // original over the file that replaced it (no path is ever empty), the
    // files the package made removed, a made folder only once nothing else
    // is in it, the task file made again with the bound content, all synced;
    // the journal then stays, state put back, with its binding. Marked
    // putting back before the first change, so that a later start finishes it.
    Status putBack();
    // Drops what was set aside, then the journal, with a hold budget of its
    // own: called once the version is proven, or for a journal that no
    // longer speaks for anything.
    Status discard();

  private:
    std::string underRoot(const std::string& relative) const;
    std::string asidePath(std::size_t index) const;
    std::string bucketPath(std::size_t index) const;
    Status write(JournalState state);
    Status load();
    Status clearStray() const;
    Status moveAside();
    Status undoLoaded();
    Status putBackLoaded();
    Status remakeTaskFile() const;
    Status restore();
    Status restoreOriginals();
    Status removeCreated();
    Status syncRestored();
    Status dropAside();
    Status dropJournal();
    Status recordProvenRelease() const;

    std::string root_;
    std::string folder_;
    std::string taskFile_;
    std::string lockFile_;
    Journal journal_;
    bool begun_ = false;
    std::map<std::string, std::size_t> replacedAt_;  // by name key: where it lies aside
};

}  // namespace velmora
