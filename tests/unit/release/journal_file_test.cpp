/*
 * Checks the upgrade journal both as bytes and as a file in its folder. The first tests pass a
 * sample journal through encodeJournal and decodeJournal, whole, cut short and altered. The
 * JournalOnDisk tests store it under a temporary root and look at what readJournal, loadJournal
 * and markProven make of it. Together they pin the difference between no journal, a readable one
 * and an unreadable one, since each of these is reported as a state of its own.
 */
#include "release/journal_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path.h"
#include "platform/platform.h"
#include "release/upgrade_journal.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Fills the fields with values unlike the defaults, so that one lost in encoding shows up in a
// comparison. The task content is given with its length of 9 bytes, because a plain literal would
// end at the NUL after the first 7.
Journal sampleJournal() {
    Journal journal;
    journal.state = JournalState::applied;
    journal.starts = 3;
    // A task file may hold any byte, a NUL and line breaks too.
    journal.binding.taskContent = std::string("u.zip\r\n\0x", 9);
    journal.binding.packageDigest = platform::sha256Bytes("package");
    // The line break inside a path shows that the encoding may not use line breaks to tell one
    // path from the next.
    journal.replaced = {"app/a.txt", "app/with\nbreak.txt"};
    journal.createdFiles = {"app/new/n.txt"};
    journal.createdDirs = {"app/new"};
    journal.release = "1.2.3";
    return journal;
}

TEST(JournalFile, ReadsBackWhatItWroteInEveryState) {
    for (const JournalState state :
         {JournalState::setAside, JournalState::applied, JournalState::proven,
          JournalState::puttingBack, JournalState::putBack}) {
        Journal journal = sampleJournal();
        journal.state = state;
        Result<Journal> read = decodeJournal(encodeJournal(journal));
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_EQ(*read, journal);
    }
    // A default journal has empty lists and an empty release, and has to decode as well.
    ASSERT_TRUE(decodeJournal(encodeJournal({})).ok());
}

// What the launcher takes as the release a proven version brings is a
// release, or the journal is no journal: never a text it cannot compare.
TEST(JournalFile, CarriesAReleaseOnlyAsOneWholeRelease) {
    Journal unsigned_ = sampleJournal();
    unsigned_.release.clear();
    Result<Journal> read = decodeJournal(encodeJournal(unsigned_));
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->release, "");
    // The encoder writes these texts as they are and the decoder refuses them: a missing third
    // number, a leading zero, a trailing space and no number at all.
    for (const char* bad : {"1.2", "01.2.3", "1.2.3 ", "x"}) {
        Journal journal = sampleJournal();
        journal.release = bad;
        EXPECT_FALSE(decodeJournal(encodeJournal(journal)).ok()) << bad;
    }
}

// A power cut may leave any beginning of the bytes, or zeros after them; a
// bad sector any byte changed.
TEST(JournalFile, TellsAJournalCutShortOrDamagedFromAWholeOne) {
    const std::string bytes = encodeJournal(sampleJournal());
    // The loop starts with the empty string and stops one byte short of the whole, so every true
    // prefix is tried.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(decodeJournal(bytes.substr(0, size)).ok()) << size;
    }
    EXPECT_FALSE(decodeJournal(bytes + std::string(8, '\0')).ok());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Flipping the lowest bit guarantees that the byte differs from what was there, whatever
        // its value. Only the refusal is checked in this loop, not its text.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        Result<Journal> read = decodeJournal(damaged);
        EXPECT_FALSE(read.ok()) << at;
    }
    // The two causes carry different texts: missing bytes are told as a cut, a changed byte at
    // full length by the digest.
    EXPECT_EQ(decodeJournal(bytes.substr(0, 40)).error().text(), "journal cut short");
    std::string flipped = bytes;
    flipped[30] = static_cast<char>(flipped[30] ^ 0x01);
    EXPECT_EQ(decodeJournal(flipped).error().text(), "journal damaged: its digest does not match");
}

// Gives each test an empty temporary directory and a root path inside it. The journal folder is
// not made here, because some tests need it absent. dir_ must stay declared before root_, which is
// initialised from it.
class JournalOnDisk : public ::testing::Test {
  protected:
    std::string folder() const { return journalFolderPath(root_); }
    void makeFolder() const { fs::create_directories(folder()); }

    ziptest::TempDir dir_;
    const std::string root_ = cleanPath(dir_ / "root");
};

// Without a folder the state is none, not unreadable. After a store, the journal.new name must be
// gone again, so that only the finished journal remains.
TEST_F(JournalOnDisk, ReadsEachStateWithItsBindingAndStarts) {
    EXPECT_EQ(readJournal(root_).state, JournalState::none);
    makeFolder();
    const Journal journal = sampleJournal();
    ASSERT_TRUE(storeJournal(root_, journal).ok());
    const JournalReading reading = readJournal(root_);
    EXPECT_EQ(reading.state, JournalState::applied);
    EXPECT_EQ(reading.binding, journal.binding);
    EXPECT_EQ(reading.starts, 3U);
    EXPECT_FALSE(fs::exists(joinPath({folder(), "journal.new"})));
}

// What a run cut short before its journal was in place leaves holds
// nothing of an upgrade; anything else without a journal is not known.
TEST_F(JournalOnDisk, AFolderWithoutAJournalIsNothingOnlyWhenNothingIsSetAside) {
    // The folder is filled step by step: empty it reads as none, with a partial journal.new still
    // as none, and with a subfolder "0" as unreadable, because files set aside without a journal
    // cannot be accounted for.
    makeFolder();
    EXPECT_EQ(readJournal(root_).state, JournalState::none);
    ziptest::TempDir::writeAt(joinPath({folder(), "journal.new"}), "cut");
    EXPECT_EQ(readJournal(root_).state, JournalState::none);
    fs::create_directories(joinPath({folder(), "0"}));
    const JournalReading reading = readJournal(root_);
    EXPECT_EQ(reading.state, JournalState::unreadable);
    EXPECT_EQ(reading.reason, "no journal over set-aside files");
}

// The changed byte makes the digest fail, and the reason is passed on to the reader. markProven
// still reports success on such a journal but must not rewrite it, which the comparison of the
// bytes confirms.
TEST_F(JournalOnDisk, ADamagedJournalIsUnreadableWithItsReason) {
    makeFolder();
    std::string bytes = encodeJournal(sampleJournal());
    bytes[20] = 'x';
    ziptest::TempDir::writeAt(journalFilePath(root_), bytes);
    const JournalReading reading = readJournal(root_);
    EXPECT_EQ(reading.state, JournalState::unreadable);
    EXPECT_EQ(reading.reason, "journal damaged: its digest does not match");
    EXPECT_TRUE(markProven(root_).ok());
    EXPECT_EQ(*platform::readFile(journalFilePath(root_)), bytes) << "left as it was";
}

// A plain file in the folder's place must not pass for the absence of an upgrade, so the state is
// unreadable and the reason names the path.
TEST_F(JournalOnDisk, WhatIsNoFolderAtItsNameIsUnreadable) {
    fs::create_directories(joinPath({root_, "version"}));
    ziptest::TempDir::writeAt(folder(), "a plain file");
    const JournalReading reading = readJournal(root_);
    EXPECT_EQ(reading.state, JournalState::unreadable);
    EXPECT_EQ(reading.reason, folder() + " is no folder");
}

// With no folder, markProven succeeds and creates nothing. After that each state is stored over
// the one before it, and only applied turns into proven. The other fields, such as the 3 starts,
// must come back unchanged.
TEST_F(JournalOnDisk, MarksOnlyAnAppliedVersionProven) {
    EXPECT_TRUE(markProven(root_).ok());
    EXPECT_FALSE(fs::exists(folder())) << "nothing on probation, nothing made";
    makeFolder();
    for (const JournalState state :
         {JournalState::setAside, JournalState::applied, JournalState::proven,
          JournalState::puttingBack, JournalState::putBack}) {
        Journal journal = sampleJournal();
        journal.state = state;
        ASSERT_TRUE(storeJournal(root_, journal).ok());
        ASSERT_TRUE(markProven(root_).ok());
        Journal expected = journal;
        if (state == JournalState::applied) {
            expected.state = JournalState::proven;
        }
        EXPECT_EQ(*loadJournal(root_), expected);
    }
}

}  // namespace

}  // namespace velmora
