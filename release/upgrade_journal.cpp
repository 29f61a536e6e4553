#include "release/upgrade_journal.h"

#include <utility>

#include "base/path.h"
#include "release/journal_file.h"

namespace velmora {

namespace {

JournalReading unreadable(std::string reason) {
    JournalReading reading;
    reading.state = JournalState::unreadable;
    reading.reason = std::move(reason);
    return reading;
}

// A folder without a journal holds nothing of an upgrade when it is empty
// but for a new journal never renamed into place: the journal is written
// before anything is set aside, and removed only after what was.
JournalReading withoutJournal(const std::string& folder) {
    Result<std::vector<platform::DirEntry>> entries = platform::listDir(folder);
    if (!entries) {
        return unreadable(entries.error().text());
    }
    for (const platform::DirEntry& entry : *entries) {
        if (entry.name != "journal.new") {
            return unreadable("no journal over set-aside files");
        }
    }
    return {};
}

}  // namespace

JournalReading readJournal(const std::string& root) {
    const std::string folder = journalFolderPath(root);
    Result<platform::FileInfo> standing = platform::statName(folder);
    if (!standing) {
        return standing.error().isNotExist() ? JournalReading{}
                                             : unreadable(standing.error().text());
    }
    if (standing->isLink || !standing->isDir) {
        return unreadable(folder + " is no folder");
    }
    Result<Journal> journal = loadJournal(root);
    if (!journal) {
        return journal.error().isNotExist() ? withoutJournal(folder)
                                            : unreadable(journal.error().text());
    }
    JournalReading reading;
    reading.state = journal->state;
    reading.binding = journal->binding;
    reading.starts = journal->starts;
    return reading;
}

Status markProven(const std::string& root) {
    if (readJournal(root).state != JournalState::applied) {
        return {};
    }
    Result<Journal> journal = loadJournal(root);
    if (!journal) {
        return journal.error();
    }
    journal->state = JournalState::proven;
    return storeJournal(root, *journal);
}

}  // namespace velmora
