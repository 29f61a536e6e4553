#include "launcher/upgrade_journal.h"

#include <set>
#include <string_view>
#include <utility>

#include "base/path.h"
#include "launcher/set_aside_plan.h"
#include "platform/platform.h"
#include "release/installed_release.h"
#include "release/release_number.h"
#include "startup/console_line.h"
#include "startup/installation_lock.h"

namespace velmora {

namespace {

constexpr unsigned kFolderPerm = 0777;
constexpr unsigned kTaskPerm = 0644;
constexpr std::size_t kBucketSize = kFilesPerAsideFolder;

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

// Removes the directories below and at `top` that hold nothing but such
// directories, deepest first; whatever holds a file stays with it. Without
// recursion: a chain of made directories may be as deep as a name allows.
Status removeEmptyDirs(const std::string& top) {
    std::vector<std::pair<std::string, bool>> stack{{top, false}};  // listed already
    Status first;
    while (!stack.empty()) {
        auto [dir, listed] = stack.back();
        if (listed) {
            stack.pop_back();
            Result<std::vector<platform::DirEntry>> left = platform::listDir(dir);
            if (left && left->empty()) {
                keepFirst(first, platform::removeAll(dir));
            }
            continue;
        }
        stack.back().second = true;
        Result<std::vector<platform::DirEntry>> entries = platform::listDir(dir);
        if (!entries) {
            keepFirst(first, absentIsDone(entries.status()));
            stack.pop_back();
            continue;
        }
        for (const platform::DirEntry& entry : *entries) {
            if (entry.isDir) {
                stack.emplace_back(joinPath({dir, entry.name}), false);
            }
        }
    }
    return first;
}

}  // namespace

UpgradeJournal::UpgradeJournal(const std::string& dest)
    : root_(cleanPath(dest)),
      folder_(journalFolderPath(root_)),
      taskFile_(joinPath({root_, kTaskFile})),
      lockFile_(joinPath({root_, kInstallationLockFile})) {}

bool UpgradeJournal::leavesUnwritten(const std::string& target) const {
    const PathStyle style = nativePathStyle();
    const std::string_view head = std::string_view(target).substr(0, folder_.size());
    const bool inFolder =
        samePathName(head, folder_, style) &&
        (target.size() == folder_.size() || isPathSeparator(target[folder_.size()]));
    return inFolder || samePathName(target, taskFile_, style);
}

// Another name of the lock file (a Windows short name) lies beside it, in
// the root: only there is the identity asked, as it opens both files.
bool UpgradeJournal::writesInPlace(const std::string& target) const {
    const PathStyle style = nativePathStyle();
    if (samePathName(target, lockFile_, style)) {
        return true;
    }
    return samePathName(dirPath(target, style), root_, style) &&
           platform::sameFile(target, lockFile_);
}

std::string UpgradeJournal::underRoot(const std::string& relative) const {
    return joinPath({root_, relative});
}

std::string UpgradeJournal::bucketPath(std::size_t index) const {
    return asideFolderPath(root_, index);
}

std::string UpgradeJournal::asidePath(std::size_t index) const {
    return velmora::asidePath(root_, index);
}

Status UpgradeJournal::write(JournalState state) {
    journal_.state = state;
    return storeJournal(root_, journal_);
}

Status UpgradeJournal::load() {
    Result<Journal> journal = loadJournal(root_);
    if (!journal) {
        return journal.error();
    }
    journal_ = std::move(*journal);
    return {};
}

// Nothing of an upgrade is kept at a name that is no folder (the journal
// goes nowhere but into a folder this launcher made): it is moved out of
// the way, not removed, as it is none of the launcher's.
Status UpgradeJournal::clearStray() const {
    Result<platform::FileInfo> standing = platform::statName(folder_);
    if (!standing || (standing->isDir && !standing->isLink)) {
        return absentIsDone(standing.status());
    }
    const std::string away = folder_ + ".stray";
    if (Status moved = platform::renameReplace(folder_, away); !moved.ok()) {
        return moved;
    }
    consoleLine("setaside is no folder, moved to " + away);
    return platform::syncDirectory(dirPath(folder_));
}

Result<JournalReading> UpgradeJournal::recover() {
    const platform::HoldBudget own(platform::HoldBudget::kOwn);
    if (Status cleared = clearStray(); !cleared.ok()) {
        return cleared.error();
    }
    JournalReading reading = readJournal(root_);
    if (reading.state == JournalState::setAside || reading.state == JournalState::puttingBack) {
        if (Status loaded = load(); !loaded.ok()) {
            return loaded.error();
        }
    }
    switch (reading.state) {
        case JournalState::none:
            // Empty, or a new journal never renamed into place.
            if (Status removed = platform::removeAll(folder_); !removed.ok()) {
                return removed.error();
            }
            return reading;
        case JournalState::setAside:
            if (Status undone = undoLoaded(); !undone.ok()) {
                return undone.error();
            }
            return JournalReading{};
        case JournalState::puttingBack:
            if (Status back = putBackLoaded(); !back.ok()) {
                return back.error();
            }
            reading.state = JournalState::putBack;
            return reading;
        default:
            return reading;
    }
}

Status UpgradeJournal::begin(const JournalBinding& binding,
                             const std::vector<ExtractionTarget>& targets,
                             const std::string& release) {
    if (platform::statName(folder_).ok()) {
        return Error("a journal is kept at " + folder_);
    }
    if (Status made = platform::makeDirs(folder_, kFolderPerm); !made.ok()) {
        return made;
    }
    begun_ = true;  // the folder is this run's own
    Result<PlannedChanges> planned = planSetAside(root_, targets);
    if (!planned) {
        return planned.error();
    }
    journal_ = Journal{JournalState::setAside,
                       binding,
                       0,
                       std::move(planned->replaced),
                       std::move(planned->createdFiles),
                       std::move(planned->createdDirs),
                       release};
    for (std::size_t i = 0; i < journal_.replaced.size(); ++i) {
        replacedAt_[nameKey(underRoot(journal_.replaced[i]))] = i;
    }
    // The journal, in a folder whose name is on the disk, before anything
    // is changed: a later start must know all that will change.
    if (Status written = write(JournalState::setAside); !written.ok()) {
        return written;
    }
    if (Status synced = platform::syncDirectory(dirPath(folder_)); !synced.ok()) {
        return synced;
    }
    return moveAside();
}

// Every name moved aside is on the disk in the folder, and gone from its
// place, before the extraction makes a new file there; one sync of each
// directory serves all of them.
Status UpgradeJournal::moveAside() {
    platform::DurableWrites durable(root_);
    for (std::size_t i = 0; i < journal_.replaced.size(); ++i) {
        if (i % kBucketSize == 0) {
            if (Status made = platform::makeDirs(bucketPath(i), kFolderPerm); !made.ok()) {
                return made;
            }
            durable.nameWritten(bucketPath(i));
        }
        const std::string original = underRoot(journal_.replaced[i]);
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

Status UpgradeJournal::keepAttributes(const std::string& target) const {
    const auto replaced = replacedAt_.find(nameKey(target));
    if (replaced == replacedAt_.end()) {
        return {};
    }
    return absentIsDone(platform::copyAttributes(asidePath(replaced->second), target));
}

Status UpgradeJournal::undoExtraction() {
    if (!begun_) {
        return {};  // whatever is kept is not this run's
    }
    const platform::HoldBudget own(platform::HoldBudget::kOwn);
    return undoLoaded();
}

// Everything back and on the disk before the journal goes: until then a
// later start does all of it again.
Status UpgradeJournal::undoLoaded() {
    if (Status restored = restore(); !restored.ok()) {
        return restored;
    }
    return dropJournal();
}

Status UpgradeJournal::markApplied() {
    journal_.starts = 0;
    return write(JournalState::applied);
}

Result<std::uint32_t> UpgradeJournal::countStart() {
    if (Status loaded = load(); !loaded.ok()) {
        return loaded.error();
    }
    if (journal_.state != JournalState::applied) {
        return Error("no version is on probation");
    }
    ++journal_.starts;
    if (Status written = write(JournalState::applied); !written.ok()) {
        return written.error();
    }
    return journal_.starts;
}

Status UpgradeJournal::putBack() {
    const platform::HoldBudget own(platform::HoldBudget::kOwn);
    if (Status loaded = load(); !loaded.ok()) {
        return loaded;
    }
    if (journal_.state == JournalState::putBack) {
        return {};
    }
    // Marked first: a task file that goes meanwhile must not make a later
    // start take the originals for ones a proven version may drop.
    if (Status marked = write(JournalState::puttingBack); !marked.ok()) {
        return marked;
    }
    return putBackLoaded();
}

Status UpgradeJournal::putBackLoaded() {
    if (Status restored = restore(); !restored.ok()) {
        return restored;
    }
    if (Status task = remakeTaskFile(); !task.ok()) {
        return task;
    }
    if (Status dropped = dropAside(); !dropped.ok()) {
        return dropped;
    }
    return write(JournalState::putBack);
}

// The bound bytes, as the service wrote them, so that the installation
// stands as it did before the package: pending, and refused by its binding.
Status UpgradeJournal::remakeTaskFile() const {
    Result<platform::OutputFile> file =
        platform::createOutputFile(taskFile_, kTaskPerm, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    const std::string& bytes = journal_.binding.taskContent;
    if (Status written = file->write(bytes.data(), bytes.size()); !written.ok()) {
        return written;
    }
    if (Status synced = file->sync(); !synced.ok()) {
        return synced;
    }
    return platform::syncDirectory(root_);
}

Status UpgradeJournal::restore() {
    Status first = restoreOriginals();
    keepFirst(first, removeCreated());
    if (!first.ok()) {
        return first;
    }
    return syncRestored();
}

// Goes on after a failure, so that as much as can be is put back; a later
// start tries again what failed. The old file is renamed over the new one,
// so its path is never empty.
Status UpgradeJournal::restoreOriginals() {
    Status first;
    for (std::size_t i = 0; i < journal_.replaced.size(); ++i) {
        if (!exists(asidePath(i))) {
            continue;  // never moved, or put back by an earlier start
        }
        keepFirst(first, platform::renameReplace(asidePath(i), underRoot(journal_.replaced[i]),
                                                 platform::ReadOnlyFile::rewrite));
    }
    return first;
}

// Only what the package wrote: a made folder goes once nothing else is in
// it, so what the service wrote there since stays.
Status UpgradeJournal::removeCreated() {
    Status first;
    for (const std::string& file : journal_.createdFiles) {
        keepFirst(first, absentIsDone(platform::removeFile(underRoot(file))));
    }
    for (auto dir = journal_.createdDirs.rbegin(); dir != journal_.createdDirs.rend(); ++dir) {
        keepFirst(first, removeEmptyDirs(underRoot(*dir)));
    }
    return first;
}

// Each directory whose names changed, or, where it went, the nearest one
// that stays, to which its removal shows.
Status UpgradeJournal::syncRestored() {
    platform::DurableWrites durable(root_);
    std::set<std::string> standing{root_};
    const auto changed = [&](const std::string& path) {
        std::string name = path;
        for (std::string dir = dirPath(name); dir.size() > root_.size(); dir = dirPath(name)) {
            if (standing.count(dir) != 0 || exists(dir)) {
                standing.insert(dir);
                break;
            }
            name = dir;
        }
        durable.nameWritten(name);
    };
    for (std::size_t i = 0; i < journal_.replaced.size(); ++i) {
        changed(underRoot(journal_.replaced[i]));
        changed(asidePath(i));
    }
    for (const std::vector<std::string>* paths : {&journal_.createdFiles, &journal_.createdDirs}) {
        for (const std::string& relative : *paths) {
            changed(underRoot(relative));
        }
    }
    return durable.sync();
}

Status UpgradeJournal::discard() {
    const platform::HoldBudget own(platform::HoldBudget::kOwn);
    if (Status loaded = load(); !loaded.ok()) {
        return absentIsDone(loaded);
    }
    if (Status recorded = recordProvenRelease(); !recorded.ok()) {
        return recorded;
    }
    return dropJournal();
}

// A proven version's release becomes the installation's before the journal
// that carries it goes, so a cut between the two only has it written again;
// a version dropped unproven (another package came first) leaves the
// installed release as it was, so nothing older than that is taken.
Status UpgradeJournal::recordProvenRelease() const {
    if (journal_.state != JournalState::proven || journal_.release.empty()) {
        return {};
    }
    const std::optional<Release> release = parseRelease(journal_.release);
    if (!release) {
        return Error("the journal names no release: " + journal_.release);
    }
    if (Status written = writeInstalledRelease(root_, *release); !written.ok()) {
        return Error::wrap("installed release record fail: ", written.error());
    }
    return {};
}

// What lies aside goes before the journal that names it: a folder without
// a journal holds nothing.
Status UpgradeJournal::dropAside() {
    Status first;
    for (std::size_t i = 0; i < journal_.replaced.size(); i += kBucketSize) {
        keepFirst(first, platform::removeAll(bucketPath(i)));
    }
    if (!first.ok()) {
        return first;
    }
    return platform::syncDirectory(folder_);
}

Status UpgradeJournal::dropJournal() {
    if (Status dropped = dropAside(); !dropped.ok()) {
        return dropped;
    }
    if (Status removed = absentIsDone(platform::removeFile(journalFilePath(root_)));
        !removed.ok()) {
        return removed;
    }
    if (Status synced = platform::syncDirectory(folder_); !synced.ok()) {
        return synced;
    }
    return platform::removeAll(folder_);
}

}  // namespace velmora
