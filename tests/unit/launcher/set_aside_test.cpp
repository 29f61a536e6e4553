/*
 * Checks that an installation can be brought back after files were written over it. `begin` moves
 * the files about to be replaced into version/setaside and keeps a record there. After the
 * writing, `putBack` undoes everything in the same run, or `recover` deals with what a killed run
 * left, going by the record on disk alone. The tests lay out a small tree, run these steps and
 * compare snapshots of the whole tree, so a leftover file or folder fails them as much as a lost
 * one. `begin` has to come before the first write, since afterwards the old bytes are gone.
 */
#include "launcher/set_aside.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "launcher/set_aside_plan.h"
#include "launcher/set_aside_record.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The name with a line break shows that the encoding does not depend on names staying on one line.
SetAsideRecord sampleRecord() {
    return {{"app/a.txt", "app/with\nbreak.txt"}, {"app/new/n.txt"}, {"app/new", "app/new/sub"}};
}

// Argument-dependent lookup does not search an unnamed namespace, so EXPECT_EQ would not find this
// operator from inside the test library. The tests therefore write EXPECT_TRUE(a == b).
bool operator==(const SetAsideRecord& a, const SetAsideRecord& b) {
    return a.replaced == b.replaced && a.createdFiles == b.createdFiles &&
           a.createdDirs == b.createdDirs;
}

TEST(SetAsideRecord, ReadsBackWhatItWroteAndNothingCutShort) {
    const std::string bytes = encodeSetAsideRecord(sampleRecord());
    std::optional<SetAsideRecord> read = decodeSetAsideRecord(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == sampleRecord());
    // An empty record is a valid one and differs from no record, which decoding reports as
    // nullopt.
    ASSERT_TRUE(decodeSetAsideRecord(encodeSetAsideRecord({})).has_value());
    // A power cut may leave any beginning of the bytes, or zeros after them.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // The loop stops one short of the full size, so each proper beginning is tried, the empty
        // one included.
        EXPECT_FALSE(decodeSetAsideRecord(bytes.substr(0, size)).has_value()) << size;
    }
    EXPECT_FALSE(decodeSetAsideRecord(bytes + std::string(8, '\0')).has_value());
    // The first 20 bytes are real and the rest zeros, as when a file got its length but not all of
    // its data.
    EXPECT_FALSE(decodeSetAsideRecord(bytes.substr(0, 20) + std::string(40, '\0')).has_value());
}

// A small installation: what it holds, by path relative to its root, with
// the bytes of each file; directories have none.
using Tree = std::map<std::string, std::optional<std::string>>;

class SetAsideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lay({{"app/a.txt", "old a"},
             {"app/b.txt", "old b"},
             {"keep.txt", "kept"},
             {"version/u.zip", "package"}});
    }

    void lay(const Tree& tree) {
        // Each entry must carry bytes, since the optional is dereferenced; folders arise as the
        // parents of files and cannot be listed here.
        for (const auto& [relative, bytes] : tree) {
            fs::create_directories(fs::path(at(relative)).parent_path());
            ziptest::TempDir::writeAt(at(relative), *bytes);
        }
    }

    std::string at(const std::string& relative) const { return joinPath({root_, relative}); }

    Tree tree() const {
        Tree found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // generic_string writes "/" on each system, so the keys match the names used in the
            // tests.
            const std::string relative = fs::relative(entry.path(), root_).generic_string();
            // A folder is stored as nullopt and an empty file as an empty string, so the two stay
            // different in a comparison.
            found[relative] = entry.is_directory()
                                  ? std::nullopt
                                  : std::optional(*platform::readFile(entry.path().string()));
        }
        return found;
    }

    std::vector<ExtractionTarget> targets(const std::vector<std::string>& files) const {
        std::vector<ExtractionTarget> named;
        named.reserve(files.size());
        for (const std::string& file : files) {
            // Pairs the name as a package would give it with its full path; duplicates are passed
            // on, as a package may hold a name twice.
            named.push_back({file, at(file), false});
        }
        return named;
    }

    // What an extraction would do after `begin`.
    void write(const std::vector<std::string>& files) const {
        for (const std::string& file : files) {
            fs::create_directories(fs::path(at(file)).parent_path());
            ziptest::TempDir::writeAt(at(file), "new " + file);
        }
    }

    ziptest::TempDir dir_;
    Tree before_;
    // Initialized from dir_, so it has to stay declared after it.
    const std::string root_ = cleanPath(dir_ / "root");
    // Covers the kinds of target at once: two files that exist, one of them named twice, a new
    // file below two missing folders, and a new file directly in the root.
    const std::vector<std::string> files_ = {"app/a.txt", "app/new/sub/n.txt", "app/b.txt",
                                             "app/a.txt", "z.txt"};
};

TEST_F(SetAsideTest, PlansEachReplacedFileOnceAndTheOutermostOfEachCreatedChain) {
    Result<SetAsideRecord> plan = planSetAside(root_, targets(files_));
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    // The plan writes paths with the system's own separator, although the targets were named with
    // "/".
    const std::string sep(1, nativePathStyle().separator);
    // "app/a.txt" is listed once, since a second move would find nothing or take the new file for
    // the old. Of the missing chain only "app/new" is recorded, as removing it takes "app/new/sub"
    // along.
    EXPECT_TRUE(*plan ==
                (SetAsideRecord{{"app" + sep + "a.txt", "app" + sep + "b.txt"},
                                {"app" + sep + "new" + sep + "sub" + sep + "n.txt", "z.txt"},
                                {"app" + sep + "new"}}));
}

TEST_F(SetAsideTest, PutsBackWhatWasReplacedAndRemovesWhatWasMade) {
    before_ = tree();
    SetAside aside(root_);
    ASSERT_TRUE(aside.begin(targets(files_)).ok());
    EXPECT_FALSE(fs::exists(at("app/a.txt"))) << "moved aside before anything is written";
    write(files_);
    ASSERT_TRUE(aside.putBack().ok());
    // The snapshot was taken before `begin`, so this also proves that version/setaside is gone.
    EXPECT_EQ(tree(), before_);
}

TEST_F(SetAsideTest, GivesAReplacedFileTheAttributesOfTheOldOne) {
    // Write permission is taken from everyone, which on Windows shows up as the read-only
    // attribute.
    fs::permissions(at("app/a.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    SetAside aside(root_);
    ASSERT_TRUE(aside.begin(targets(files_)).ok());
    write(files_);
    for (const std::string& file : files_) {
        // Called for each target, so a name given twice and a file that had no predecessor must
        // both succeed.
        ASSERT_TRUE(aside.keepAttributes(at(file)).ok()) << file;
    }
    const auto writable = [this](const std::string& file) {
        return (fs::status(at(file)).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    EXPECT_FALSE(writable("app/a.txt"));
    EXPECT_TRUE(writable("app/b.txt"));
    EXPECT_TRUE(writable("z.txt"));
    ASSERT_TRUE(aside.putBack().ok());
    // Putting back has to replace a new file that is itself read-only by now, and the old file
    // returns with its own attributes.
    EXPECT_FALSE(writable("app/a.txt"));
}

// A run killed at any point leaves the folder with its record; the next start
// puts back while the task is pending, and only drops the folder once not.
TEST_F(SetAsideTest, ALaterStartPutsBackWhatAKilledRunLeft) {
    before_ = tree();
    for (const bool written : {false, true}) {
        // The temporary object dies at the end of the statement without putting anything back, as
        // in a killed run. What the next object knows can come only from the disk.
        ASSERT_TRUE(SetAside(root_).begin(targets(files_)).ok());
        if (written) {
            // Writes only part of the targets: "app/b.txt" is moved aside but has no new version
            // yet, and "z.txt" is recorded but does not exist. Recovery must cope with both.
            write({"app/a.txt", "app/new/sub/n.txt"});
        }
        ASSERT_TRUE(SetAside(root_).recover(true).ok());
        EXPECT_EQ(tree(), before_) << written;
    }
    ASSERT_TRUE(SetAside(root_).begin(targets(files_)).ok());
    write(files_);
    const Tree applied = tree();
    // With no task pending the update counts as done: the new files stay and only the set-aside
    // folder goes.
    ASSERT_TRUE(SetAside(root_).recover(false).ok());
    Tree withoutFolder = applied;
    // Removes the folder and everything in it from the expected snapshot, as keys of nested
    // entries start with the folder's path.
    std::erase_if(withoutFolder,
                  [](const auto& entry) { return entry.first.starts_with("version/setaside"); });
    EXPECT_EQ(tree(), withoutFolder);
}

TEST_F(SetAsideTest, ATaskPendingWithoutAWholeRecordChangesNothing) {
    fs::create_directories(at("version/setaside"));
    // Only the beginning of a record, as if the run stopped while writing it; recovery cannot tell
    // from it where "0" belongs.
    ziptest::TempDir::writeAt(at("version/setaside/record"), "set-aside rec");
    ziptest::TempDir::writeAt(at("version/setaside/0"), "stray");
    Tree expected = tree();
    // The map has no notion of nesting, so the folder and each of its files are erased one by one.
    // The rest must be untouched, while the folder itself is still dropped.
    expected.erase("version/setaside");
    expected.erase("version/setaside/record");
    expected.erase("version/setaside/0");
    ASSERT_TRUE(SetAside(root_).recover(true).ok());
    EXPECT_EQ(tree(), expected);
}

TEST(SetAsideFolder, LeavesItsOwnPathsAndTheTaskFileUnwritten) {
    const std::string root = cleanPath("/svc");
    SetAside aside(root);
    const std::string folder = joinPath({root, "version", "setaside"});
    EXPECT_TRUE(aside.leavesUnwritten(folder));
    EXPECT_TRUE(aside.leavesUnwritten(joinPath({folder, "record"})));
    EXPECT_TRUE(aside.leavesUnwritten(joinPath({root, "version-task.txt"})));
    // "setaside2" shares the folder's text but is not below it, so a comparison by prefix must end
    // at a separator.
    EXPECT_FALSE(aside.leavesUnwritten(folder + "2"));
    EXPECT_FALSE(aside.leavesUnwritten(joinPath({root, "version", "u.zip"})));
    EXPECT_FALSE(aside.leavesUnwritten(joinPath({root, "velmora.lock"})));
    // The lock file is the separate case: it is not left out of the update, but written in place.
    EXPECT_TRUE(aside.writesInPlace(joinPath({root, "velmora.lock"})));
    const bool ignoresCase = nativePathStyle().namesIgnoreCase;
    // The answer follows the system's rule for names. Where case is ignored, "Version/SETASIDE/0"
    // is the same file and must be spared; elsewhere it is an ordinary path.
    EXPECT_EQ(aside.leavesUnwritten(joinPath({root, "Version", "SETASIDE", "0"})), ignoresCase);
    EXPECT_EQ(aside.leavesUnwritten(joinPath({root, "Version-Task.txt"})), ignoresCase);
    EXPECT_EQ(aside.writesInPlace(joinPath({root, "VELMORA.LOCK"})), ignoresCase);
}

}  // namespace

}  // namespace velmora
