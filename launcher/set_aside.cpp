#include "launcher/set_aside.h"

#include <set>
#include <string_view>
#include <utility>

#include "base/path.h"
#include "launcher/set_aside_plan.h"
#include "platform/platform.h"
#include "startup/installation_lock.h"

namespace velmora {

namespace {

constexpr const char* kRecordName = "record";
constexpr unsigned kRecordPerm = 0644;
constexpr unsigned kFolderPerm = 0777;
// Files set aside per directory of the folder. A system that looks up a new
// name by reading its directory through (Wine does, to match names in any
// letter case) would otherwise pay for every file already there.
constexpr std::size_t kBucketSize = 64;

// Keeps the first failure of steps that go on after one.
void keepFirst(Status& first, Status next) {
    if (first.ok() && !next.ok()) {
        first = std::move(next);
    }
}

Status absentIsDone(Status removed) {
    if (!removed.ok() && removed.error().isNotExist()) {
        return {};
    }
    return removed;
}

bool exists(const std::string& path) {
    return platform::statPath(path).ok();
}

}  // namespace

SetAside::SetAside(const std::string& dest)
    : root_(cleanPath(dest)),
      folder_(joinPath({root_, "version", kFolderName})),
      taskFile_(joinPath({root_, kTaskFile})),
      lockFile_(joinPath({root_, kInstallationLockFile})) {}

bool SetAside::leavesUnwritten(const std::string& target) const {
    const PathStyle style = nativePathStyle();
    const std::string_view head = std::string_view(target).substr(0, folder_.size());
    const bool inFolder =
        samePathName(head, folder_, style) &&
        (target.size() == folder_.size() || isPathSeparator(target[folder_.size()]));
    return inFolder || samePathName(target, taskFile_, style);
}

bool SetAside::writesInPlace(const std::string& target) const {
    return samePathName(target, lockFile_, nativePathStyle());
}

std::string SetAside::underRoot(const std::string& relative) const {
    return joinPath({root_, relative});
}

std::string SetAside::bucketPath(std::size_t index) const {
    return joinPath({folder_, std::to_string(index / kBucketSize)});
}

std::string SetAside::asidePath(std::size_t index) const {
    return joinPath({bucketPath(index), std::to_string(index % kBucketSize)});
}

std::string SetAside::recordPath() const {
    return joinPath({folder_, kRecordName});
}

Status SetAside::recover(bool taskPending) {
    if (!exists(folder_)) {
        return {};
    }
    Result<std::string> bytes = platform::readFile(recordPath());
    if (!bytes && !bytes.error().isNotExist()) {
        return bytes.error();
    }
    // No whole record: the run ended before it changed anything.
    std::optional<SetAsideRecord> record =
        bytes ? decodeSetAsideRecord(*bytes) : std::optional<SetAsideRecord>();
    if (!taskPending || !record) {
        return dropFolder();
    }
    record_ = std::move(*record);
    return putBack();
}

Status SetAside::begin(const std::vector<ExtractionTarget>& targets) {
    // A folder without a whole record was left by a run that changed
    // nothing; a new record must not meet its files. Made before the plan,
    // so that `version` is never among what the plan creates and removes.
    if (Status cleared = platform::removeAll(folder_); !cleared.ok()) {
        return cleared;
    }
    if (Status made = platform::makeDirs(folder_, kFolderPerm); !made.ok()) {
        return made;
    }
    Result<SetAsideRecord> planned = planSetAside(root_, targets);
    if (!planned) {
        return planned.error();
    }
    record_ = std::move(*planned);
    for (std::size_t i = 0; i < record_.replaced.size(); ++i) {
        replacedAt_[nameKey(underRoot(record_.replaced[i]))] = i;
    }
    if (Status written = writeRecord(); !written.ok()) {
        return written;
    }
    return moveAside();
}

// The record, the folder's name and the record's name reach the disk before
// anything is changed: a later start must know all that will change.
Status SetAside::writeRecord() {
    Result<platform::OutputFile> file =
        platform::createOutputFile(recordPath(), kRecordPerm, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    const std::string bytes = encodeSetAsideRecord(record_);
    if (Status written = file->write(bytes.data(), bytes.size()); !written.ok()) {
        return written;
    }
    platform::DurableWrites durable(root_);
    durable.nameWritten(recordPath());
    if (Status added = durable.add(std::move(*file)); !added.ok()) {
        return added;
    }
    return durable.sync();
}

// Every name moved aside is on the disk in the folder, and gone from its
// place, before the extraction makes a new file there; one sync of each
// directory serves all of them.
Status SetAside::moveAside() {
    platform::DurableWrites durable(root_);
    for (std::size_t i = 0; i < record_.replaced.size(); ++i) {
        if (i % kBucketSize == 0) {
            if (Status made = platform::makeDirs(bucketPath(i), kFolderPerm); !made.ok()) {
                return made;
            }
        }
        const std::string original = underRoot(record_.replaced[i]);
        // Absent: another spelling of the same name has moved it already.
        if (Status moved = absentIsDone(platform::renameReplace(original, asidePath(i)));
            !moved.ok()) {
            return moved;
        }
        durable.nameWritten(original);
        durable.nameWritten(asidePath(i));
    }
    return durable.sync();
}

Status SetAside::keepAttributes(const std::string& target) const {
    const auto replaced = replacedAt_.find(nameKey(target));
    if (replaced == replacedAt_.end()) {
        return {};
    }
    return absentIsDone(platform::copyAttributes(asidePath(replaced->second), target));
}

Status SetAside::putBack() {
    if (Status undone = undo(); !undone.ok()) {
        return undone;
    }
    if (Status synced = syncUndone(); !synced.ok()) {
        return synced;
    }
    return dropFolder();
}

// Goes on after a failure, so that as much as can be is put back; a later
// start tries again what failed.
Status SetAside::undo() {
    Status first;
    for (const std::string& file : record_.createdFiles) {
        keepFirst(first, absentIsDone(platform::removeFile(underRoot(file))));
    }
    for (auto dir = record_.createdDirs.rbegin(); dir != record_.createdDirs.rend(); ++dir) {
        keepFirst(first, platform::removeAll(underRoot(*dir)));
    }
    for (std::size_t i = 0; i < record_.replaced.size(); ++i) {
        if (!exists(asidePath(i))) {
            continue;  // never moved, or put back by an earlier start
        }
        const std::string original = underRoot(record_.replaced[i]);
        // Removed first: Windows replaces no read-only file by a rename.
        keepFirst(first, absentIsDone(platform::removeFile(original)));
        keepFirst(first, platform::renameReplace(asidePath(i), original));
    }
    return first;
}

// The directories whose names changed, the created ones excepted: those
// are gone, and their removal shows in the nearest one that stays.
Status SetAside::syncUndone() {
    std::set<std::string> gone;
    for (const std::string& dir : record_.createdDirs) {
        gone.insert(underRoot(dir));
    }
    platform::DurableWrites durable(root_);
    // A name below a created directory went with it: the outermost one that
    // held it is the name whose removal must reach the disk.
    const auto changed = [&](const std::string& relative) {
        std::string path = underRoot(relative);
        const char separator = nativePathStyle().separator;
        for (const std::string& dir : gone) {
            if (dir.size() < path.size() && path[dir.size()] == separator &&
                path.compare(0, dir.size(), dir) == 0) {
                path = dir;
            }
        }
        durable.nameWritten(path);
    };
    for (const std::vector<std::string>* paths :
         {&record_.replaced, &record_.createdFiles, &record_.createdDirs}) {
        for (const std::string& relative : *paths) {
            changed(relative);
        }
    }
    return durable.sync();
}

Status SetAside::discard() {
    return dropFolder();
}

// The record goes first, and its removal reaches the disk: a folder without
// one is never put back, whatever a later task file asks.
Status SetAside::dropFolder() {
    if (Status removed = absentIsDone(platform::removeFile(recordPath())); !removed.ok()) {
        return removed;
    }
    if (Status synced = platform::syncDirectory(folder_); !synced.ok()) {
        return synced;
    }
    return platform::removeAll(folder_);
}

}  // namespace velmora
