/*
 * Extracts small archives built in memory into a temporary directory and checks the returned
 * status together with what is left on disk. The fixture writes the archive, runs the extraction
 * into one destination and offers helpers that look at files below it. A failed extraction is not
 * rolled back, so many tests check that entries before the failing one are there and entries after
 * it are not. Other tests cover hostile names, excluded names, attributes of new and existing
 * files, and repeated runs. The last one compares the trees that the two durability modes leave.
 */
#include "zip/unzip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "base/path.h"
#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::kRegularFile;
using ziptest::kStored;
using ziptest::TestEntry;
using ziptest::unixAttributes;

// The framework makes a new fixture for each test, so a test starts without a destination
// directory. Within one test nothing is cleared unless the test does it.
class Unzip : public ::testing::Test {
  protected:
    // The archive `in.zip` made of `entries`, extracted into `dest` below the
    // temporary directory.
    Status extract(const std::vector<TestEntry>& entries,
                   const std::vector<std::string>& excludeFiles = {}) {
        return extractBytes(ziptest::zipBytes(entries), excludeFiles);
    }
    Status extractBytes(const std::string& archive,
                        const std::vector<std::string>& excludeFiles = {}) {
        // Each call replaces `in.zip` but leaves the destination as it is, so a second call
        // extracts over the results of the first. Several tests rely on that.
        return unzip(dir_.write("in.zip", archive), dest_, excludeFiles);
    }

    std::string inDest(const std::string& relative) const { return joinPath({dest_, relative}); }
    // A file that can't be read gives no value, which keeps a missing file apart from an empty
    // one.
    std::optional<std::string> contentOf(const std::string& relative) const {
        Result<std::string> bytes = platform::readFile(inDest(relative));
        return bytes ? std::optional<std::string>(*bytes) : std::nullopt;
    }
    bool isDir(const std::string& relative) const { return fs::is_directory(inDest(relative)); }
    bool exists(const std::string& relative) const { return fs::exists(inDest(relative)); }
    // Looks at the owner's write bit and does not try to write, so the answer is the same for a
    // user whom the mode does not hold back. The file must exist: for a missing one the
    // permissions are unknown, and that value has the bit set.
    bool isWritable(const std::string& relative) const {
        return (fs::status(inDest(relative)).permissions() & fs::perms::owner_write) !=
               fs::perms::none;
    }

    // Must stay above `dest_`, whose initializer uses it: members are initialized in the order of
    // their declaration.
    ziptest::TempDir dir_;
    const std::string dest_ = dir_ / "dest";
};

// Even the destination itself is made only when an entry needs it.
TEST_F(Unzip, EmptyArchiveCreatesNothing) {
    EXPECT_TRUE(extract({}).ok());
    EXPECT_FALSE(fs::exists(dest_));
}

// The names cover a parent with no entry of its own, a leading slash that is dropped, a backslash
// taken as a separator on each platform, and a name stored twice, where the later entry wins.
TEST_F(Unzip, CreatesMissingParentsAndWritesFilesAndDirectories) {
    Status done = extract({{.name = "a/b/c.txt", .data = "c"},
                           {.name = "empty/", .method = kStored},
                           {.name = "/x.txt", .data = "x"},
                           {.name = "d\\e.txt", .data = "e"},
                           {.name = "dup.txt", .data = "first"},
                           {.name = "dup.txt", .data = "second", .method = kStored}});
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(contentOf("a/b/c.txt"), "c");
    EXPECT_TRUE(isDir("a/b"));
    EXPECT_TRUE(isDir("empty"));
    EXPECT_EQ(contentOf("x.txt"), "x");
    EXPECT_EQ(contentOf("d/e.txt"), "e");
    EXPECT_EQ(contentOf("dup.txt"), "second");
}

// The error names the cleaned path that the entry would have had. In `a/../../evil.txt` the first
// `..` cancels `a` and the second leaves the destination. The last three names come out as the
// destination itself, which is refused as well.
TEST_F(Unzip, RefusesEntriesThatDoNotLieBelowTheDestination) {
    const std::string parent = dir_.path();
    const std::pair<const char*, std::string> cases[] = {
        {"../evil.txt", joinPath({parent, "evil.txt"})},
        {"..\\evil.txt", joinPath({parent, "evil.txt"})},
        {"a/../../evil.txt", joinPath({parent, "evil.txt"})},
        {"./", cleanPath(dest_)},
        {"", cleanPath(dest_)},
        {"a/..", cleanPath(dest_)},
    };
    for (const auto& [name, refused] : cases) {
        // The refused entry stands between two good ones: the one before it must be on disk, the
        // one after it must not. The destination is kept from case to case, so `after.txt` must
        // not have been written in any earlier case either.
        Status failed = extract({{.name = "first.txt", .data = "1"},
                                 {.name = name, .data = "x"},
                                 {.name = "after.txt", .data = "2"}});
        ASSERT_FALSE(failed.ok()) << name;
        EXPECT_EQ(failed.error().text(), "illegal file path: " + refused);
        EXPECT_EQ(contentOf("first.txt"), "1");
        EXPECT_FALSE(exists("after.txt"));
        EXPECT_FALSE(fs::exists(joinPath({parent, "evil.txt"})));
    }
}

// The listing and the extraction must agree on what they refuse, down to the error text, so that a
// caller can rely on the targets before anything is written.
TEST_F(Unzip, NamesTheTargetsItWouldWriteAndRefusesAsItWould) {
    const std::string archive =
        dir_.write("t.zip", ziptest::zipBytes({{.name = "a/b.txt", .data = "b"},
                                               {.name = "launcher.exe", .data = "l"},
                                               {.name = "d/", .method = kStored},
                                               {.name = "../out.txt", .data = "o"},
                                               {.name = "z.txt", .data = "z"}}));
    Result<ZipArchive> opened = ZipArchive::open(archive);
    ASSERT_TRUE(opened.ok());
    Result<std::vector<ExtractionTarget>> refused =
        extractionTargets(*opened, dest_, {"launcher.exe"});
    ASSERT_FALSE(refused.ok());
    // This call really extracts: it writes `a/b.txt` and `d` before it fails. The listing below is
    // expected to be the same with those already on disk.
    EXPECT_EQ(refused.error().text(), unzip(*opened, dest_, {"launcher.exe"}).error().text());

    // With the offending name excluded the listing succeeds, so exclusion comes before the check
    // of the path.
    Result<std::vector<ExtractionTarget>> targets =
        extractionTargets(*opened, dest_, {"launcher.exe", "../out.txt"});
    ASSERT_TRUE(targets.ok());
    // Targets keep the archive's order. The directory's path comes without the trailing slash of
    // its name, and `isDir` tells it from a file.
    std::vector<std::pair<std::string, bool>> named;
    for (const ExtractionTarget& target : *targets) {
        named.emplace_back(target.path, target.isDir);
    }
    EXPECT_EQ(named,
              (std::vector<std::pair<std::string, bool>>{
                  {inDest("a/b.txt"), false}, {inDest("d"), true}, {inDest("z.txt"), false}}));
}

// Even a plain name is refused when the destination is a file system root, so this test leaves
// nothing in the root of the machine it runs on.
TEST_F(Unzip, RefusesEveryEntryBelowARootDestination) {
    std::string root = nativePathStyle().driveLetters ? "C:\\" : "/";
    Status failed = unzip(dir_.write("in.zip", ziptest::zipBytes({{.name = "a.txt"}})), root, {});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "illegal file path: " + joinPath({root, "a.txt"}));
}

// Exclusion compares the stored name as it is, before any cleaning: `./launcher.exe` ends at the
// same path as the excluded `launcher.exe` and is still written. That `../escape` does no harm
// shows that excluded names skip the path check.
TEST_F(Unzip, SkipsExcludedNamesExactlyAsStored) {
    Status done = extract({{.name = "launcher.exe", .data = "new"},
                           {.name = "../escape", .data = "x"},
                           {.name = "Launcher.exe", .data = "L"},
                           {.name = "./launcher.exe", .data = "dot"},
                           {.name = "bin/launcher.exe", .data = "bin"}},
                          {"launcher.exe", "../escape"});
    ASSERT_TRUE(done.ok()) << done.error().text();
    // Where names ignore case, `Launcher.exe` and `./launcher.exe` are one file and the later
    // entry's bytes stay. Elsewhere they are two files, and the check below looks at the second.
    EXPECT_EQ(contentOf("Launcher.exe"), nativePathStyle().namesIgnoreCase ? "dot" : "L");
    EXPECT_EQ(contentOf("bin/launcher.exe"), "bin");
    if (!nativePathStyle().namesIgnoreCase) {
        EXPECT_EQ(contentOf("launcher.exe"), "dot");
    }
}

// A package applied again after an interrupted run meets the read-only files
// that run created, and must end as a whole run ends.
TEST_F(Unzip, RewritesExistingFilesKeepingTheirReadOnlyMark) {
    fs::create_directories(dest_);
    // The old contents are longer than the new ones, so a rewrite that did not cut the file would
    // leave a visible tail.
    ASSERT_TRUE(platform::writeFile(inDest("w.txt"), "old contents, longer", 0666).ok());
    // Mode 0444 is the harder case: the extraction has to replace the bytes of a file marked
    // read-only and leave the mark in place.
    ASSERT_TRUE(platform::writeFile(inDest("ro.txt"), "old read-only contents", 0444).ok());
    // The attributes given for `w.txt` would make a new file read-only, as the next test shows for
    // `ro-dos.txt`. Here the file already exists, so they must have no effect.
    Status done = extract({{.name = "w.txt", .data = "new", .externalAttributes = 0x01},
                           {.name = "ro.txt", .data = "replaced"}});
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(contentOf("w.txt"), "new");
    EXPECT_TRUE(isWritable("w.txt")) << "an existing file keeps its attributes";
    EXPECT_EQ(contentOf("ro.txt"), "replaced");
    EXPECT_FALSE(isWritable("ro.txt")) << "an existing file keeps its attributes";
}

// The first run leaves two read-only files behind, and the second has to write over them without
// failing and without losing their marks.
TEST_F(Unzip, AppliedTwiceEndsAsAppliedOnce) {
    std::vector<TestEntry> entries = {
        {.name = "ro-dos.txt", .data = "dos", .externalAttributes = 0x01},
        {.name = "other-system.txt", .data = "vms", .madeBy = 10},
        {.name = "rw.txt", .data = "rw"}};
    ASSERT_TRUE(extract(entries).ok());
    Status again = extract(entries);
    ASSERT_TRUE(again.ok()) << again.error().text();
    for (const char* name : {"ro-dos.txt", "other-system.txt"}) {
        EXPECT_FALSE(isWritable(name)) << name;
    }
    EXPECT_TRUE(isWritable("rw.txt"));
    EXPECT_EQ(contentOf("other-system.txt"), "vms");
}

// The same obstacle, a file named `d`, is treated in two ways. The directory entry `d/` is passed
// over without an error, while `d/x.txt` needs a real directory there and fails.
TEST_F(Unzip, PassesOverADirectoryBlockedByAFileAndFailsBelowIt) {
    Status failed = extract({{.name = "d", .data = "a file"},
                             {.name = "d/", .method = kStored},
                             {.name = "d/x.txt", .data = "x"}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(contentOf("d"), "a file");
    // The system's wording differs between platforms, so the check asks only that the text name
    // the blocking path.
    EXPECT_NE(failed.error().text().find(inDest("d")), std::string::npos) << failed.error().text();
}

// The two failures show at different moments. An unsupported method is refused after the target
// was created but before any byte, so an empty file stays. A wrong checksum is known only at the
// end of the data, when all bytes are already written.
TEST_F(Unzip, LeavesAnEmptyFileForAnUnsupportedMethodAndAllBytesForABadChecksum) {
    Status unsupported = extract(
        {{.name = "m.txt", .data = "data", .method = 12}, {.name = "after.txt", .data = "x"}});
    ASSERT_FALSE(unsupported.ok());
    EXPECT_EQ(unsupported.error().text(), "zip: unsupported compression method in \"m.txt\"");
    EXPECT_EQ(contentOf("m.txt"), "");
    EXPECT_FALSE(exists("after.txt"));

    const std::string text(300000, 'y');
    Status badCrc = extract({{.name = "c.txt", .data = text, .crc32 = 42}});
    ASSERT_FALSE(badCrc.ok());
    EXPECT_EQ(badCrc.error().text(), "zip: checksum error in \"c.txt\"");
    EXPECT_TRUE(contentOf("c.txt") == text);
}

// One entry and the file it must become. How `attributes` are read depends on `madeBy`: for 3 and
// 19 the Unix mode decides, for 0, 11 and 14 the read-only bit 0x01.
struct AttributeCase {
    const char* name;
    std::uint8_t madeBy;
    std::uint32_t attributes;
    bool writable;
    fs::perms hostPerms;  // what the stand-in gives a new file, under a 022 umask
};

// These files are all new, so here, unlike for existing files, the attributes take effect.
TEST_F(Unzip, GivesNewFilesTheWriteBitOfTheirAttributes) {
    // With 0x21 the bit 0x01 is set and the file is read-only; with 0x20 it is not. For a Unix
    // mode the umask is taken off: 0777 without 022 gives 0755. The bits above 0777 do not reach
    // the file, so `setuid` ends as plain 0755, and `link` becomes an ordinary file holding its
    // data.
    const AttributeCase cases[] = {
        {"fat.txt", 0, 0x20, true, fs::perms(0644)},
        {"fat-ro.txt", 0, 0x21, false, fs::perms(0444)},
        {"unix.txt", 3, unixAttributes(0100644), true, fs::perms(0644)},
        {"unix-ro.txt", 3, unixAttributes(0100444), false, fs::perms(0444)},
        {"java.exe", 3, unixAttributes(0100755), true, fs::perms(0755)},
        {"setuid", 3, unixAttributes(0106755), true, fs::perms(0755)},
        {"link", 3, unixAttributes(0120777), true, fs::perms(0755)},
        {"tops20.txt", 10, 0, false, fs::perms(0)},
        {"ntfs-ro.txt", 11, 0x01, false, fs::perms(0444)},
        {"ntfs.txt", 11, 0x00, true, fs::perms(0644)},
        {"vfat-ro.txt", 14, 0x01, false, fs::perms(0444)},
        {"mac.txt", 19, unixAttributes(0100600), true, fs::perms(0600)},
        {"mac-ro.txt", 19, unixAttributes(0100400), false, fs::perms(0400)},
    };
    std::vector<TestEntry> entries;
    for (const AttributeCase& c : cases) {
        // Each file's data is its own name, so contents that ended up in the wrong file would be
        // noticed.
        entries.push_back({.name = c.name,
                           .data = c.name,
                           .madeBy = c.madeBy,
                           .externalAttributes = c.attributes});
    }
    // Neither this name nor the next ends in a slash. What makes them directories is the
    // attributes alone: the type bits 0040000 of a Unix mode here, the bit 0x10 of the DOS
    // attributes below.
    entries.push_back(
        {.name = "typed-dir", .madeBy = 3, .externalAttributes = unixAttributes(0040755)});
    entries.push_back({.name = "dos-dir", .madeBy = 0, .externalAttributes = 0x10});
    Status done = extract(entries);
    ASSERT_TRUE(done.ok()) << done.error().text();
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(contentOf(c.name), c.name);
        EXPECT_EQ(isWritable(c.name), c.writable) << c.name;
        // The exact mode is compared only where paths have no drive letters. The mask takes in the
        // set-user-ID and set-group-ID bits too, so one left on a file would fail the check.
        if (!nativePathStyle().driveLetters) {
            EXPECT_EQ(fs::status(inDest(c.name)).permissions() & fs::perms::mask, c.hostPerms)
                << c.name;
        }
    }
    EXPECT_TRUE(isDir("typed-dir"));
    EXPECT_TRUE(isDir("dos-dir"));
}

// Everything below `root` except what lies below `inside`.
std::set<std::string> entriesOutside(const std::string& root, const std::string& inside) {
    std::set<std::string> found;
    // By default the iterator lists symbolic links but does not go into directories behind them.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        if (path.rfind(inside, 0) != 0) {
            found.insert(path);
        }
    }
    return found;
}

TEST_F(Unzip, NeverWritesOutsideTheDestinationWhateverTheNames) {
    // Comparing sets of paths would miss an existing file being overwritten, so this file's bytes
    // are checked as well.
    const std::string sentinel = dir_.write("sentinel.txt", "untouched");
    // `extract` writes `in.zip` beside the destination. Creating it here puts it into the `before`
    // set; otherwise the first extraction would seem to have added a file.
    dir_.write("in.zip", "");
    const std::string longName(250, 'n');
    std::string deepName;
    // Forty levels of 101 characters each, slash included: with the final `x` the name is 4041
    // characters long, while each level by itself is short enough for a file name.
    for (int i = 0; i < 40; ++i) {
        deepName += longName.substr(0, 100) + "/";
    }
    // Ways up with either separator or both mixed, absolute names, drive and server paths, colons,
    // which have a meaning of their own on Windows, overlong names, and dots followed by a space.
    const std::vector<std::string> hostile = {"../sentinel.txt",
                                              "..\\sentinel.txt",
                                              "/../sentinel.txt",
                                              "\\..\\sentinel.txt",
                                              "a/../../sentinel.txt",
                                              "a\\..\\..\\sentinel.txt",
                                              "./../sentinel.txt",
                                              "../dest2/x",
                                              "..",
                                              "../",
                                              "C:\\sentinel.txt",
                                              "C:/x",
                                              "C:x",
                                              "\\\\server\\share\\x",
                                              "//server/share/x",
                                              "\\\\?\\C:\\x",
                                              "x:y",
                                              "a/b:c",
                                              longName,
                                              deepName + "x",
                                              "a/" + longName + "/../../../sentinel.txt",
                                              "..\\/sentinel.txt",
                                              ".. /sentinel.txt",
                                              "... /x",
                                              "a/./../../sentinel.txt"};
    const std::set<std::string> before = entriesOutside(dir_.path(), dest_);
    for (const std::string& name : hostile) {
        // Whether the extraction fails is not the point: nothing may land outside.
        (void)extract(
            {{.name = name, .data = "hostile"}, {.name = "../sentinel.txt", .data = "x"}});
        // Gives each name an empty start, and also makes sure that whatever a hostile name created
        // below the destination can be removed again.
        ASSERT_TRUE(platform::removeAll(dest_).ok());
        EXPECT_EQ(entriesOutside(dir_.path(), dest_), before) << name;
        EXPECT_EQ(platform::readFile(sentinel).value(), "untouched") << name;
    }

    std::vector<TestEntry> many;
    many.reserve(2001);
    // A long run of good entries before the bad one: the refusal must come out the same, and all
    // that precedes it must be on disk, up to `many/1999`.
    for (int i = 0; i < 2000; ++i) {
        many.push_back({.name = "many/" + std::to_string(i), .data = "", .method = kStored});
    }
    many.push_back({.name = "../sentinel.txt", .data = "x"});
    Status failed = extract(many);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text().rfind("illegal file path: ", 0), 0U);
    EXPECT_TRUE(exists("many/1999"));
    EXPECT_EQ(entriesOutside(dir_.path(), dest_), before);
}

// Directories are made one level at a time without recursion, so however
// deep a name goes, its end is an error: of the file that blocks its first
// level, or of the system's own limit on a path.
TEST_F(Unzip, EndsADeepNameWithAnErrorOfTheSystem) {
    std::string deep;
    // 30000 levels make 60000 characters. With the parts added below the name stays under 65535,
    // the longest that the 16-bit length field of a zip entry can record.
    for (int i = 0; i < 30000; ++i) {
        deep += "a/";
    }
    // `first.txt` is a file by the time the second entry needs it as a directory, so the attempt
    // ends at the first level.
    Status blocked = extract(
        {{.name = "first.txt", .data = "1"}, {.name = "first.txt/" + deep + "x.txt", .data = "x"}});
    ASSERT_FALSE(blocked.ok());
    // The text may hold the whole deep path, so a failure prints just its first 200 characters.
    EXPECT_NE(blocked.error().text().find(inDest("first.txt")), std::string::npos)
        << blocked.error().text().substr(0, 200);
    EXPECT_EQ(contentOf("first.txt"), "1");
#ifndef _WIN32
    // Some thousand levels up to the limit take minutes under Wine.
    Status tooLong = extract({{.name = deep + "x.txt", .data = "x"}});
    ASSERT_FALSE(tooLong.ok());
    // How far the directories get depends on the system's limit, so the check asks only for a path
    // in the destination.
    EXPECT_NE(tooLong.error().text().find(dest_), std::string::npos)
        << tooLong.error().text().substr(0, 200);
#endif
}

// Every name below `root` with a file's bytes and read-only mark, or a
// directory's mark.
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Names relative to `root` with forward slashes make trees under different roots
        // comparable with `==`.
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (entry.is_directory()) {
            tree[name] = "<dir>";
            continue;
        }
        const bool writable =
            (entry.status().permissions() & fs::perms::owner_write) != fs::perms::none;
        // The mark is simply appended to the bytes, so `abc` in a read-only file gives `abc<ro>`.
        // The read must succeed: its result is used without a check.
        tree[name] = *platform::readFile(entry.path().string()) + (writable ? "" : "<ro>");
    }
    return tree;
}

// Syncing changes when an extraction returns, never what it leaves: a
// package of more files than are ever kept open at once, with read-only ones
// among them, a directory entry, one that a file blocks and a name written
// twice, ends the same either way, and so does one that fails half-way.
TEST_F(Unzip, SyncedLeavesWhatCachedLeaves) {
    std::vector<TestEntry> whole = {{.name = "empty/", .method = kStored}};
    // The 150 files are spread over `d0` to `d6`, with sizes from 0 to 5513 bytes.
    for (int i = 0; i < 150; ++i) {
        TestEntry entry{.name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                        .data = std::string(static_cast<std::size_t>(i) * 37, 'a')};
        // Matches 3, 14, 25 and so on up to 146, which makes 14 read-only files. File 1 is not
        // among them, and it is the one written a second time below.
        if (i % 11 == 3) {
            entry.externalAttributes = unixAttributes(kRegularFile | 0444);
        }
        whole.push_back(entry);
    }
    whole.push_back({.name = "d1/f1", .data = "again"});
    // File 0 is an empty regular file, `d0/f0`, so this directory entry is blocked and passed
    // over, and the run still succeeds.
    whole.push_back({.name = "d0/f0/blocked/", .method = kStored});
    std::vector<TestEntry> failing = whole;
    // Index 0 is `empty/`, so the bad entry comes right after `d6/f88`... and before `d5/f89`,
    // with 89 files already handled and the rest not to be written.
    failing.insert(failing.begin() + 90, {.name = "bad.txt", .data = "bad", .crc32 = 42});

    // The pairs refer to the two vectors and do not copy them, so both must outlive the loop.
    const std::pair<const char*, const std::vector<TestEntry>&> cases[] = {{"whole", whole},
                                                                           {"failing", failing}};
    for (const auto& [name, entries] : cases) {
        const std::string archive =
            dir_.write(std::string(name) + ".zip", ziptest::zipBytes(entries));
        // One archive goes into two fresh directories, so neither run meets files that the other
        // left.
        const std::string cached = dir_ / (std::string(name) + "-cached");
        const std::string synced = dir_ / (std::string(name) + "-synced");
        Status cachedDone = unzip(archive, cached, {}, Durability::cached);
        Status syncedDone = unzip(archive, synced, {}, Durability::synced);
        EXPECT_EQ(cachedDone.ok(), syncedDone.ok()) << name;
        // The texts can be compared although the destinations differ, because the failure here is
        // a checksum error, which names the entry and not a path on disk.
        if (!cachedDone.ok() && !syncedDone.ok()) {
            EXPECT_EQ(cachedDone.error().text(), syncedDone.error().text()) << name;
        }
        EXPECT_EQ(treeOf(cached), treeOf(synced)) << name;
        // `empty/` comes first in both lists, so it must exist even after the failing run. This
        // also rules out that the trees are equal merely because both are empty.
        EXPECT_EQ(treeOf(synced).at("empty"), "<dir>") << name;
    }
}

}  // namespace

}  // namespace velmora
