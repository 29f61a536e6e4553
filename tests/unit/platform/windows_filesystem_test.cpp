// The Windows backend's file system: read-only marks, refused replacements,
// open files, and error texts made of the operation, the path and Windows'
// own description of the failure.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"
#include "tests/support/windows_scratch.h"

namespace velmora {

namespace {

using platform::windows::systemMessage;
using platform::windows::widen;

// Folds a read failure into the returned text, in angle brackets, so that a failed comparison
// shows the reason instead of dereferencing an empty result.
std::string contentOf(const std::string& path) {
    Result<std::string> data = platform::readFile(path);
    return data ? *data : "<" + data.error().text() + ">";
}

TEST(WindowsSystemMessage, IsTheDescriptionWithoutItsLineEnd) {
    std::string text = systemMessage(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(text.empty());
    // Windows ends its own message texts with a carriage return and a line feed. Left in, they
    // would break the one-line errors that the tests below build from this text.
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_FALSE(systemMessage(0xE0001234).empty());
}

// The expected code depends on what is absent: file-not-found where the last part is missing,
// path-not-found where a parent is. Listing a missing directory gives the second, as the directory
// is then itself the parent of what is looked for.
TEST(WindowsFileSystem, MissingPathsAreNotExistErrorsNamingOperationAndPath) {
    ScratchDir dir;
    const std::string missing = dir / "missing";
    const std::string belowMissing = dir / "missing\\x.txt";
    // The operations run while this table is built, in the order of its rows. None of them may
    // create the missing directory, or later rows would see another error; writeFile in particular
    // has to fail rather than make the parent.
    const struct {
        Status status;
        std::string text;
    } cases[] = {
        {platform::statPath(missing).error(),
         "stat " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND)},
        {platform::statPath(belowMissing).error(),
         "stat " + belowMissing + ": " + systemMessage(ERROR_PATH_NOT_FOUND)},
        {platform::readFile(missing).error(),
         "open " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND)},
        {platform::listDir(missing).error(),
         "open " + missing + ": " + systemMessage(ERROR_PATH_NOT_FOUND)},
        {platform::removeFile(missing),
         "remove " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND)},
        {platform::writeFile(belowMissing, "x", 0644),
         "open " + belowMissing + ": " + systemMessage(ERROR_PATH_NOT_FOUND)},
        {platform::sha256File(missing).error(),
         "open " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.status.ok()) << c.text;
        EXPECT_EQ(c.status.error().text(), c.text);
        // Both codes must count as not-exist, so that callers need not know which part of the path
        // was absent.
        EXPECT_TRUE(c.status.error().isNotExist()) << c.text;
    }
}

TEST(WindowsFileSystem, StatTellsDirectoriesFromFiles) {
    ScratchDir dir;
    ASSERT_TRUE(platform::writeFile(dir / "f", "x", 0644).ok());
    EXPECT_TRUE(platform::statPath(dir.path())->isDir);
    EXPECT_FALSE(platform::statPath(dir / "f")->isDir);
    // A file without an extension, with one byte of text and mode 0644, still counts: neither
    // name, content nor mode bits decide. Directories and missing paths give false rather than an
    // error.
    EXPECT_TRUE(platform::isExecutableFile(dir / "f"));
    EXPECT_FALSE(platform::isExecutableFile(dir.path()));
    EXPECT_FALSE(platform::isExecutableFile(dir / "missing"));
}

TEST(WindowsFileSystem, NewFilesWithoutOwnerWriteAreReadOnlyAndRefuseRewriting) {
    ScratchDir dir;
    const std::string path = dir / "ro.txt";
    // Mode 0444 lacks the owner's write bit, 0200, and this becomes the read-only attribute.
    // Windows checks that attribute when a file is opened, so the handle that created the file can
    // still write to it.
    Result<platform::OutputFile> file =
        platform::createOutputFile(path, 0444, platform::ReadOnlyFile::refuse);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_TRUE(file->write("abc", 3).ok());
    file->close();
    EXPECT_TRUE(isReadOnly(path));
    EXPECT_EQ(contentOf(path), "abc");

    // A writable mode in the second call does not lift the mark of an existing file; under refuse
    // the open fails. The old content must survive, so the refusal has to come before any
    // truncation.
    Result<platform::OutputFile> again =
        platform::createOutputFile(path, 0644, platform::ReadOnlyFile::refuse);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "open " + path + ": " + systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(contentOf(path), "abc");
}

TEST(WindowsFileSystem, ReadOnlyFilesAreRewrittenOnRequestKeepingEveryAttribute) {
    ScratchDir dir;
    const std::string path = dir / "ro.txt";
    ASSERT_TRUE(platform::writeFile(path, "long old content", 0444).ok());
    // The hidden mark is added to show that a rewrite brings back the whole set of attributes, not
    // just the read-only one it has to lift for the open.
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ::SetFileAttributesW(widen(path).c_str(), marks);

    Result<platform::OutputFile> file =
        platform::createOutputFile(path, 0644, platform::ReadOnlyFile::rewrite);
    ASSERT_TRUE(file) << file.error().text();
    // Checked while the output is still open: the mark can return this early because the handle
    // keeps the access it was granted. A write that breaks off halfway then still leaves the file
    // marked.
    EXPECT_EQ(attributesOf(path) & marks, marks) << "the mark is back before any write";
    EXPECT_TRUE(file->write("new", 3).ok());
    file->close();
    // The new text is shorter than the old, so a rewrite that did not truncate would show up here
    // as "newg old content".
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(attributesOf(path) & marks, marks);
}

TEST(WindowsFileSystem, AReadOnlyFileHeldWithoutSharingStillRefusesRewriting) {
    ScratchDir dir;
    const std::string path = dir / "held.txt";
    ASSERT_TRUE(platform::writeFile(path, "held", 0444).ok());
    // Share mode 0 turns away every other open of the file, even from this same process. Read
    // access is asked for because the read-only mark would refuse a handle for writing.
    HANDLE held = ::CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Result<platform::OutputFile> file =
        platform::createOutputFile(path, 0644, platform::ReadOnlyFile::rewrite);
    ::CloseHandle(held);
    // The handle is closed before this check, since a failed ASSERT returns from the test at once
    // and would leave the file held.
    ASSERT_FALSE(file);
    // Held past the wait: the system's reason, then who holds it (this very
    // process, where the Restart Manager can tell).
    const std::string& text = file.error().text();
    // Only the two ends of the text are compared, because the holder's name and process number in
    // the middle differ between machines and runs. The wait is a real one, so this test takes
    // about ten seconds.
    EXPECT_TRUE(text.starts_with("open " + path + ": " + systemMessage(ERROR_SHARING_VIOLATION) +
                                 " (still held by "))
        << text;
    EXPECT_TRUE(text.ends_with(" after 10 s)")) << text;
    // The rewrite may have to lift the mark to try the open; after the failure it must be in place
    // again and the content whole.
    EXPECT_TRUE(isReadOnly(path));
    EXPECT_EQ(contentOf(path), "held");
}

// The mode counts for new files alone: writing with 0444 over an existing file must not mark it
// read-only. The hidden mark matters too, as CreateFileW with CREATE_ALWAYS answers access-denied
// for a hidden file unless that attribute is passed along.
TEST(WindowsFileSystem, RewritingTruncatesAndKeepsTheAttributes) {
    ScratchDir dir;
    const std::string path = dir / "hidden.txt";
    ASSERT_TRUE(platform::writeFile(path, "long old content", 0644).ok());
    EXPECT_FALSE(isReadOnly(path));
    ::SetFileAttributesW(widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(platform::writeFile(path, "new", 0444).ok());
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(attributesOf(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

TEST(WindowsFileSystem, ReadingADirectoryFailsNamingIt) {
    ScratchDir dir;
    Result<std::string> data = platform::readFile(dir.path());
    ASSERT_FALSE(data);
    // A search with rfind that may start only at position 0 is a test for a prefix. The reason
    // after it is left open.
    EXPECT_EQ(data.error().text().rfind("open " + dir.path() + ": ", 0), 0U);
}

// DeleteFileW alone answers access-denied for a read-only file, so the removal has to deal with
// the mark itself.
TEST(WindowsFileSystem, RemoveFileDeletesReadOnlyFiles) {
    ScratchDir dir;
    const std::string path = dir / "ro.txt";
    ASSERT_TRUE(platform::writeFile(path, "x", 0444).ok());
    ASSERT_TRUE(isReadOnly(path));
    EXPECT_TRUE(platform::removeFile(path).ok());
    EXPECT_FALSE(exists(path));
}

TEST(WindowsFileSystem, MakeDirsCreatesEveryMissingParent) {
    ScratchDir dir;
    // Both kinds of separator are mixed on purpose, and two parents are missing.
    const std::string deep = dir / "a\\b/c";
    EXPECT_TRUE(platform::makeDirs(deep, 0755).ok());
    EXPECT_TRUE(platform::statPath(deep)->isDir);
    // A directory that is already there is a success, also when spelled with a trailing separator.
    EXPECT_TRUE(platform::makeDirs(deep + "\\", 0755).ok());

    ASSERT_TRUE(platform::writeFile(dir / "file", "x", 0644).ok());
    // A plain file stands where a parent directory is needed. The error names that file, the part
    // that could not be made, and not the full path asked for.
    Status blocked = platform::makeDirs(dir / "file\\sub", 0755);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text().rfind("mkdir " + (dir / "file") + ": ", 0), 0U)
        << blocked.error().text();
}

TEST(WindowsFileSystem, ListDirNamesEntriesAndTellsDirectories) {
    ScratchDir dir;
    ASSERT_TRUE(platform::makeDirs(dir / "sub", 0755).ok());
    ASSERT_TRUE(platform::writeFile(dir / "caf\xc3\xa9.jar", "x", 0644).ok());
    Result<std::vector<platform::DirEntry>> entries = platform::listDir(dir.path());
    ASSERT_TRUE(entries) << entries.error().text();
    std::vector<std::pair<std::string, bool>> seen;
    for (const platform::DirEntry& e : *entries) {
        seen.emplace_back(e.name, e.isDir);
    }
    // Sorted so that the check does not rest on the order of the listing. The exact comparison
    // also proves that the entries "." and ".." are left out and that the accented name comes back
    // as the same UTF-8 bytes.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"caf\xc3\xa9.jar", false},
                                                               {"sub", true}}));
}

TEST(WindowsFileSystem, RenameReplacesFilesButNotDirectories) {
    ScratchDir dir;
    ASSERT_TRUE(platform::writeFile(dir / "new.jar", "new", 0644).ok());
    ASSERT_TRUE(platform::writeFile(dir / "old.jar", "old", 0644).ok());
    EXPECT_TRUE(platform::renameReplace(dir / "new.jar", dir / "old.jar").ok());
    EXPECT_EQ(contentOf(dir / "old.jar"), "new");
    EXPECT_FALSE(exists(dir / "new.jar"));

    ASSERT_TRUE(platform::writeFile(dir / "a.jar", "a", 0644).ok());
    ASSERT_TRUE(platform::makeDirs(dir / "taken.jar", 0755).ok());
    // A directory in the target's place is not replaced, not even an empty one, and the source
    // must stay where it was.
    Status refused = platform::renameReplace(dir / "a.jar", dir / "taken.jar");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "rename " + (dir / "a.jar") + " " + (dir / "taken.jar") +
                                          ": " + systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(contentOf(dir / "a.jar"), "a");
}

TEST(WindowsFileSystem, RemoveAllTakesReadOnlyEntriesAndAnAbsentPathIsNoFailure) {
    ScratchDir dir;
    const std::string tree = dir / "jre";
    ASSERT_TRUE(platform::makeDirs(tree + "\\bin\\sub", 0755).ok());
    ASSERT_TRUE(platform::writeFile(tree + "\\bin\\java.exe", "x", 0444).ok());
    ASSERT_TRUE(platform::writeFile(tree + "\\release", "x", 0644).ok());
    // Windows refuses to remove a directory marked read-only just as it refuses a marked file, so
    // the tree holds one of each.
    markReadOnly(tree + "\\bin\\sub");
    EXPECT_TRUE(platform::removeAll(tree).ok());
    EXPECT_FALSE(exists(tree));
    // The second call finds nothing at all, and the next one lacks even the parent; both count as
    // done, so callers may repeat a removal.
    EXPECT_TRUE(platform::removeAll(tree).ok());
    EXPECT_TRUE(platform::removeAll(dir / "missing\\deeper").ok());
}

// The held file lies in b, between a.txt and c by name, so a removal that stopped at the first
// failure would be likely to leave c behind.
TEST(WindowsFileSystem, RemoveAllGoesOnPastAFileHeldOpenAndReportsIt) {
    ScratchDir dir;
    const std::string tree = dir / "jre";
    const std::string held = tree + "\\b\\held.dll";
    ASSERT_TRUE(platform::makeDirs(tree + "\\b", 0755).ok());
    ASSERT_TRUE(platform::makeDirs(tree + "\\c", 0755).ok());
    ASSERT_TRUE(platform::writeFile(tree + "\\a.txt", "x", 0644).ok());
    ASSERT_TRUE(platform::writeFile(held, "x", 0644).ok());
    ASSERT_TRUE(platform::writeFile(tree + "\\c\\d.txt", "x", 0444).ok());
    HANDLE open = ::CreateFileW(widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);

    // This waits the full ten seconds for the held file. The error must name that file, the cause,
    // and not the directories above it that could not be emptied.
    Status failed = platform::removeAll(tree);
    ::CloseHandle(open);
    ASSERT_FALSE(failed.ok());
    const std::string& text = failed.error().text();
    EXPECT_TRUE(text.starts_with("remove " + held + ": " + systemMessage(ERROR_SHARING_VIOLATION) +
                                 " (still held by "))
        << text;
    EXPECT_TRUE(text.ends_with(" after 10 s)")) << text;
    EXPECT_TRUE(exists(held));
    EXPECT_FALSE(exists(tree + "\\a.txt"));
    EXPECT_FALSE(exists(tree + "\\c"));
    // With the handle closed, a second call finishes what the first left over.
    EXPECT_TRUE(platform::removeAll(tree).ok());
    EXPECT_FALSE(exists(tree));
}

TEST(WindowsFileSystem, SameFileSeesThroughSpellings) {
    ScratchDir dir;
    ASSERT_TRUE(platform::writeFile(dir / "Tool.exe", "x", 0644).ok());
    ASSERT_TRUE(platform::writeFile(dir / "other.exe", "x", 0644).ok());
    // The same file in another letter case, with a forward slash and a "." part. Comparing the
    // texts would call the two different.
    std::string respelled = dir.path() + "/./TOOL.EXE";
    EXPECT_TRUE(platform::sameFile(dir / "Tool.exe", respelled));
    EXPECT_FALSE(platform::sameFile(dir / "Tool.exe", dir / "other.exe"));
    // A path that does not exist gives false, not an error.
    EXPECT_FALSE(platform::sameFile(dir / "Tool.exe", dir / "missing.exe"));
}

TEST(WindowsDigest, Sha256OfBytesAndOfFiles) {
    // A fixed expected value, so that the hash is held against something other than itself; the
    // file check below only compares two results of the code.
    const platform::Sha256 abc = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                  0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                  0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(platform::sha256Bytes("abc"), abc);
    ScratchDir dir;
    // Long enough that reading in blocks matters: with blocks of 64 KiB, 200,000 bytes take four
    // reads, the last one partly filled. The result must equal the hash taken in one go.
    std::string big(200000, 'q');
    ASSERT_TRUE(platform::writeFile(dir / "big", big, 0644).ok());
    Result<platform::Sha256> fromFile = platform::sha256File(dir / "big");
    ASSERT_TRUE(fromFile) << fromFile.error().text();
    EXPECT_EQ(*fromFile, platform::sha256Bytes(big));
}

}  // namespace

}  // namespace velmora
