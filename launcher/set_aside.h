#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "launcher/set_aside_record.h"
#include "zip/unzip.h"

namespace velmora {

// The files that an application of a version package replaces, kept in a
// folder of their own below `version` (on the installation's volume, so a
// rename moves them there and back) until the package is on the disk and
// marked done, so that a failure, or a later start after a kill or a power
// cut, can put the installation back as it was. A record in that folder,
// on the disk before anything changes, names what was set aside and what
// the application creates.
class SetAside {
  public:
    static constexpr const char* kFolderName = "setaside";
    static constexpr const char* kTaskFile = "version-task.txt";

    // For the installation rooted at `dest`.
    explicit SetAside(const std::string& dest);

    // Whether an extraction's target lies in the folder or is the task file:
    // such an entry is left unwritten, as nothing may change what a later
    // start relies on.
    bool leavesUnwritten(const std::string& target) const;
    // Whether a target is the installation's lock file, which its holder
    // keeps open: Windows renames no such file, so it is rewritten in place
    // and never put back (its bytes mean nothing).
    bool writesInPlace(const std::string& target) const;

    // Ends what an interrupted run left: while its package is still pending
    // everything is put back, so that it is applied again from its first
    // entry; once it was marked done the folder only goes.
    Status recover(bool taskPending);
    // Writes down what `targets` change and brings that to the disk, then
    // moves every file they replace aside; on the disk when it returns.
    Status begin(const std::vector<ExtractionTarget>& targets);
    // Gives a file the extraction wrote where it replaced one the attributes
    // of the file it replaced, as a file rewritten in place keeps them.
    Status keepAttributes(const std::string& target) const;
    // Undoes what `begin` and the extraction after it did, on the disk
    // before the folder goes.
    Status putBack();
    // Drops what was set aside: called once the applied package is on the
    // disk and its task file is gone.
    Status discard();

  private:
    std::string underRoot(const std::string& relative) const;
    std::string bucketPath(std::size_t index) const;
    std::string asidePath(std::size_t index) const;
    std::string recordPath() const;
    Status writeRecord();
    Status moveAside();
    Status undo();
    Status syncUndone();
    Status dropFolder();

    std::string root_;
    std::string folder_;
    std::string taskFile_;
    std::string lockFile_;
    SetAsideRecord record_;
    std::map<std::string, std::size_t> replacedAt_;  // by name key: where it lies aside
};

}  // namespace velmora
