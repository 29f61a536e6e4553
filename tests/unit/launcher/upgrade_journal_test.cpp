#include "launcher/upgrade_journal.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/hold_budget.h"
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "launcher/set_aside_plan.h"
#include "launcher/version_step.h"
#include "platform/platform.h"
#include "release/installed_release.h"
#include "release/journal_file.h"
#include "release/upgrade_journal.h"
#include "tests/support/startable_installation.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A small installation: what it holds, by path relative to its root, with
// the bytes of each file; directories have none.
using Tree = std::map<std::string, std::optional<std::string>>;

class UpgradeJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lay({{"app/a.txt", "old a"},
             {"app/b.txt", "old b"},
             {"keep.txt", "kept"},
             {"version/u.zip", "package"}});
        ziptest::layStartableInstallation(root_);
    }

    void lay(const Tree& tree) const {
        for (const auto& [relative, bytes] : tree) {
            fs::create_directories(fs::path(at(relative)).parent_path());
            ziptest::TempDir::writeAt(at(relative), *bytes);
        }
    }

    std::string at(const std::string& relative) const { return joinPath({root_, relative}); }

    Tree tree() const {
        Tree found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string relative = fs::relative(entry.path(), root_).generic_string();
            found[relative] = entry.is_directory()
                                  ? std::nullopt
                                  : std::optional(*platform::readFile(entry.path().string()));
        }
        return found;
    }

    // The tree without the journal's folder.
    Tree installed() const {
        Tree found = tree();
        std::erase_if(
            found, [](const auto& entry) { return entry.first.starts_with("version/setaside"); });
        return found;
    }

    std::vector<ExtractionTarget> targets(const std::vector<std::string>& files) const {
        std::vector<ExtractionTarget> named;
        named.reserve(files.size());
        for (const std::string& file : files) {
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

    // A package applied and on probation, as the launcher leaves it once
    // the task file is gone.
    void applied(const JournalBinding& binding) const {
        UpgradeJournal journal(root_);
        ASSERT_TRUE(journal.begin(binding, targets(files_)).ok());
        write(files_);
        ASSERT_TRUE(journal.markApplied().ok());
    }

    JournalState state() const { return readJournal(root_).state; }

    // The launcher's version step, in the root as the launcher runs it.
    VersionStep versionStep() const {
        const fs::path back = fs::current_path();
        fs::current_path(root_);
        Result<VersionStep> step = checkAndUnzipVersionFile(root_);
        fs::current_path(back);
        EXPECT_TRUE(step.ok()) << step.error().text();
        if (step && step->notApplied) {
            ADD_FAILURE() << step->notApplied->text();
        }
        return step ? *step : VersionStep{};
    }

    // A package of `files`, each holding "<name> of <release>", pending.
    JournalBinding pending(const std::string& release,
                           const std::vector<std::string>& files) const {
        std::vector<ziptest::TestEntry> entries;
        entries.reserve(files.size());
        for (const std::string& file : files) {
            entries.push_back({file, file + " of " + release});
        }
        const std::string bytes = ziptest::zipBytes(entries);
        ziptest::TempDir::writeAt(at("version/" + release + ".zip"), bytes);
        ziptest::TempDir::writeAt(at("version-task.txt"), release + ".zip");
        return {release + ".zip", platform::sha256Bytes(bytes)};
    }

    ziptest::TempDir dir_;
    const std::string root_ = cleanPath(dir_ / "root");
    const std::vector<std::string> files_ = {"app/a.txt", "app/new/sub/n.txt", "app/b.txt",
                                             "app/a.txt", "z.txt"};
    const JournalBinding binding_{"u.zip", platform::sha256Bytes("package")};
};

TEST_F(UpgradeJournalTest, PlansEachReplacedFileOnceAndTheOutermostOfEachCreatedChain) {
    Result<PlannedChanges> plan = planSetAside(root_, targets(files_));
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    const std::string sep(1, nativePathStyle().separator);
    EXPECT_EQ(plan->replaced,
              (std::vector<std::string>{"app" + sep + "a.txt", "app" + sep + "b.txt"}));
    EXPECT_EQ(plan->createdFiles, (std::vector<std::string>{
                                      "app" + sep + "new" + sep + "sub" + sep + "n.txt", "z.txt"}));
    EXPECT_EQ(plan->createdDirs, std::vector<std::string>{"app" + sep + "new"});
}

TEST_F(UpgradeJournalTest, AFailedExtractionPutsBackWhatWasReplacedAndRemovesWhatWasMade) {
    const Tree before = tree();
    UpgradeJournal journal(root_);
    ASSERT_TRUE(journal.begin(binding_, targets(files_)).ok());
    EXPECT_FALSE(fs::exists(at("app/a.txt"))) << "moved aside before anything is written";
    EXPECT_EQ(state(), JournalState::setAside);
    write(files_);
    ASSERT_TRUE(journal.undoExtraction().ok());
    EXPECT_EQ(tree(), before);
}

TEST_F(UpgradeJournalTest, GivesAReplacedFileTheAttributesOfTheOldOne) {
    fs::permissions(at("app/a.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    UpgradeJournal journal(root_);
    ASSERT_TRUE(journal.begin(binding_, targets(files_)).ok());
    write(files_);
    for (const std::string& file : files_) {
        ASSERT_TRUE(journal.keepAttributes(at(file)).ok()) << file;
    }
    const auto writable = [this](const std::string& file) {
        return (fs::status(at(file)).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    EXPECT_FALSE(writable("app/a.txt"));
    EXPECT_TRUE(writable("app/b.txt"));
    EXPECT_TRUE(writable("z.txt"));
    ASSERT_TRUE(journal.markApplied().ok());
    // Put back over a read-only new file, which Windows renames over only
    // once its mark is lifted.
    ASSERT_TRUE(journal.putBack().ok());
    EXPECT_FALSE(writable("app/a.txt"));
    EXPECT_EQ(*platform::readFile(at("app/a.txt")), "old a");
}

// A run killed at any point of the setting aside or the extraction leaves
// its journal; the next start puts everything back, whatever the task file
// says: nothing was applied over it since.
TEST_F(UpgradeJournalTest, ALaterStartPutsBackWhatAKilledRunLeft) {
    const Tree before = tree();
    for (const bool written : {false, true}) {
        ASSERT_TRUE(UpgradeJournal(root_).begin(binding_, targets(files_)).ok());
        if (written) {
            write({"app/a.txt", "app/new/sub/n.txt"});
        }
        Result<JournalReading> recovered = UpgradeJournal(root_).recover();
        ASSERT_TRUE(recovered.ok()) << recovered.error().text();
        EXPECT_EQ(recovered->state, JournalState::none);
        EXPECT_EQ(tree(), before) << written;
    }
}

// The version may have run for a while: what the service wrote into a
// folder the package made stays, and with it the folder.
TEST_F(UpgradeJournalTest, PutsBackTheOriginalsAndTheTaskFileAndKeepsTheServicesData) {
    Tree expected = tree();
    applied(binding_);
    ziptest::TempDir::writeAt(at("app/new/sub/data.db"), "the service's");
    ASSERT_TRUE(UpgradeJournal(root_).putBack().ok());
    expected["app/new"] = std::nullopt;
    expected["app/new/sub"] = std::nullopt;
    expected["app/new/sub/data.db"] = "the service's";
    expected["version-task.txt"] = "u.zip";
    EXPECT_EQ(installed(), expected);
    const JournalReading reading = readJournal(root_);
    EXPECT_EQ(reading.state, JournalState::putBack);
    EXPECT_EQ(reading.binding, binding_);
    EXPECT_EQ(tree().size(), expected.size() + 2) << "the folder and its journal, nothing more";
}

// Cut short after some originals were back: the next start finishes it, the
// files after the first one back included.
TEST_F(UpgradeJournalTest, APutBackCutShortIsFinishedByTheNextStart) {
    Tree expected = tree();
    applied(binding_);
    Journal journal = *loadJournal(root_);
    journal.state = JournalState::puttingBack;
    ASSERT_TRUE(storeJournal(root_, journal).ok());
    fs::rename(joinPath({journalFolderPath(root_), "0", "0"}), at("app/a.txt"));
    Result<JournalReading> recovered = UpgradeJournal(root_).recover();
    ASSERT_TRUE(recovered.ok()) << recovered.error().text();
    EXPECT_EQ(recovered->state, JournalState::putBack);
    expected["version-task.txt"] = "u.zip";
    EXPECT_EQ(installed(), expected);
}

// A put-back that fails leaves its journal saying so: a task file that goes
// meanwhile (the service gives the upgrade up) must not have the originals
// taken for ones a proven version drops.
TEST_F(UpgradeJournalTest, AFailedPutBackThenTheTaskFileGoneLosesNoOriginal) {
    Tree expected = tree();
    applied(binding_);
    fs::remove(at("app/b.txt"));
    fs::create_directories(at("app/b.txt/in the way"));
    EXPECT_FALSE(UpgradeJournal(root_).putBack().ok());
    EXPECT_EQ(state(), JournalState::puttingBack);
    fs::remove(at("version-task.txt"));
    EXPECT_FALSE(UpgradeJournal(root_).recover().ok());
    (void)versionStep();
    EXPECT_EQ(state(), JournalState::puttingBack);
    EXPECT_TRUE(fs::exists(joinPath({journalFolderPath(root_), "0", "1"}))) << "app/b.txt aside";
    fs::remove_all(at("app/b.txt"));
    Result<JournalReading> recovered = UpgradeJournal(root_).recover();
    ASSERT_TRUE(recovered.ok()) << recovered.error().text();
    expected["version-task.txt"] = "u.zip";
    EXPECT_EQ(installed(), expected);
}

TEST_F(UpgradeJournalTest, CountsTheStartsOfTheAppliedVersionOnTheDisk) {
    applied(binding_);
    for (std::uint32_t start = 1; start <= 3; ++start) {
        Result<std::uint32_t> counted = UpgradeJournal(root_).countStart();
        ASSERT_TRUE(counted.ok()) << counted.error().text();
        EXPECT_EQ(*counted, start);
        EXPECT_EQ(readJournal(root_).starts, start);
    }
    ASSERT_TRUE(markProven(root_).ok());
    EXPECT_FALSE(UpgradeJournal(root_).countStart().ok());
}

TEST_F(UpgradeJournalTest, DiscardingKeepsTheNewVersionAndDropsTheOriginals) {
    applied(binding_);
    const Tree applied = installed();
    ASSERT_TRUE(markProven(root_).ok());
    ASSERT_TRUE(UpgradeJournal(root_).discard().ok());
    EXPECT_EQ(tree(), applied);
}

// The release a signed package brings becomes the installation's once its
// version is proven, before the journal that carries it goes; a version
// dropped unproven leaves the installed release as it was.
TEST_F(UpgradeJournalTest, OnlyAProvenVersionsReleaseBecomesTheInstallations) {
    for (const bool proven : {false, true}) {
        UpgradeJournal journal(root_);
        ASSERT_TRUE(journal.begin(binding_, targets(files_), "1.4.0").ok());
        write(files_);
        ASSERT_TRUE(journal.markApplied().ok());
        if (proven) {
            ASSERT_TRUE(markProven(root_).ok());
        }
        ASSERT_TRUE(UpgradeJournal(root_).discard().ok());
        Result<std::optional<Release>> installed = readInstalledRelease(root_);
        ASSERT_TRUE(installed.ok()) << installed.error().text();
        EXPECT_EQ(installed->has_value(), proven);
        if (proven && *installed) {
            EXPECT_EQ((*installed)->text(), "1.4.0");
        }
    }
}

// Whatever stands at the folder's name is none of an upgrade's: it is moved
// out of the way, its content untouched, and the next upgrade can begin.
TEST_F(UpgradeJournalTest, WhatStandsAtTheFoldersNameIsMovedOutOfTheWay) {
    ziptest::TempDir::writeAt(at("version/setaside"), "a plain file");
    ASSERT_TRUE(UpgradeJournal(root_).recover().ok());
    EXPECT_EQ(*platform::readFile(at("version/setaside.stray")), "a plain file");
    EXPECT_TRUE(UpgradeJournal(root_).begin(binding_, targets(files_)).ok());
    ASSERT_TRUE(UpgradeJournal(root_).recover().ok());
    if (nativePathStyle().namesIgnoreCase) {
        return;  // a link there needs rights Windows rarely grants
    }
    ziptest::TempDir::writeAt(dir_ / "elsewhere", "not the launcher's");
    fs::remove(at("version/setaside.stray"));
    fs::create_directory_symlink(dir_.path(), at("version/setaside"));
    ASSERT_TRUE(UpgradeJournal(root_).recover().ok());
    EXPECT_TRUE(fs::is_symlink(at("version/setaside.stray")));
    EXPECT_EQ(*platform::readFile(dir_ / "elsewhere"), "not the launcher's");
    EXPECT_EQ(state(), JournalState::none);
}

// Over set-aside files, a journal that cannot be read is kept as it is and
// no upgrade begins over it; the version step says why.
TEST_F(UpgradeJournalTest, ADamagedJournalIsKeptAndReported) {
    applied(binding_);
    std::string bytes = *platform::readFile(journalFilePath(root_));
    bytes[10] = static_cast<char>(bytes[10] ^ 0x20);
    ziptest::TempDir::writeAt(journalFilePath(root_), bytes);
    const Tree damaged = tree();
    Result<JournalReading> recovered = UpgradeJournal(root_).recover();
    ASSERT_TRUE(recovered.ok());
    EXPECT_EQ(recovered->state, JournalState::unreadable);
    EXPECT_FALSE(UpgradeJournal(root_).begin(binding_, targets(files_)).ok());
    EXPECT_FALSE(UpgradeJournal(root_).undoExtraction().ok() && tree() != damaged);
    EXPECT_EQ(tree(), damaged);
}

// The journal of a release that was applied and marked done, left behind
// (its deletion failed, or the sync after the task file's deletion did):
// never put back over the next release, whose own journal then begins.
TEST_F(UpgradeJournalTest, AJournalLeftByAnAppliedReleaseIsNeverPutBackOverTheNext) {
    for (const JournalState left : {JournalState::applied, JournalState::proven}) {
        const JournalBinding first = pending("release1", {"app/a.txt", "app/made/r1.txt"});
        ASSERT_FALSE(versionStep().notApplied);
        // As the first left it: on probation, or proven.
        ASSERT_EQ(readJournal(root_).binding, first);
        ASSERT_EQ(state(), JournalState::applied);
        if (left == JournalState::proven) {
            ASSERT_TRUE(markProven(root_).ok());
        }
        const JournalBinding second = pending("release2", {"app/a.txt", "app/b.txt"});
        ziptest::TempDir::writeAt(at("app/made/service.db"), "the service's");
        Tree expected = installed();
        EXPECT_FALSE(versionStep().notApplied);
        expected["app/a.txt"] = "app/a.txt of release2";
        expected["app/b.txt"] = "app/b.txt of release2";
        expected.erase("version-task.txt");
        EXPECT_EQ(installed(), expected) << static_cast<int>(left);
        // The next release is on probation in its turn, bound to itself.
        EXPECT_EQ(readJournal(root_).binding, second) << static_cast<int>(left);
    }
}

// A power cut that took back the task file's deletion: the package is on
// the disk and the journal says so, so the task file only goes again.
TEST_F(UpgradeJournalTest, AnAppliedPackageStillPendingIsNotAppliedAgain) {
    const JournalBinding binding = pending("release1", {"app/a.txt"});
    applied(binding);
    ziptest::TempDir::writeAt(at("app/a.txt"), "changed since");
    Tree expected = tree();
    EXPECT_FALSE(versionStep().notApplied);
    expected.erase("version-task.txt");
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(state(), JournalState::applied);
}

// No task file: a version on probation stays as it is, with its originals
// kept until its start proves it; a proven one loses them.
TEST_F(UpgradeJournalTest, WithoutATaskFileAVersionOnProbationKeepsItsOriginals) {
    applied(binding_);
    const Tree expected = tree();
    EXPECT_FALSE(versionStep().notApplied);
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(state(), JournalState::applied);
}

TEST_F(UpgradeJournalTest, WithoutATaskFileAProvenVersionIsKeptAndItsOriginalsDropped) {
    applied(binding_);
    ASSERT_TRUE(markProven(root_).ok());
    const Tree expected = installed();
    EXPECT_FALSE(versionStep().notApplied);
    EXPECT_EQ(tree(), expected);
}

// The mode bits on POSIX, the read-only attribute on Windows: what the
// system keeps of a file rewritten in place.
TEST_F(UpgradeJournalTest, TheVersionStepKeepsAReplacedFilesMode) {
    const fs::perms readOnly =
        nativePathStyle().namesIgnoreCase
            ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
            : fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read;
    fs::permissions(at("app/a.txt"), readOnly);
    const fs::perms writable = fs::status(at("app/b.txt")).permissions();
    pending("release1", {"app/a.txt", "app/b.txt"});
    EXPECT_FALSE(versionStep().notApplied);
    EXPECT_EQ(*platform::readFile(at("app/a.txt")), "app/a.txt of release1");
    EXPECT_EQ(fs::status(at("app/a.txt")).permissions() & fs::perms::all, readOnly);
    EXPECT_EQ(fs::status(at("app/b.txt")).permissions(), writable);
}

#ifdef _WIN32
// A put-back after a step that spent its waits for held files (the step may
// have failed for that very reason), and a recovery at a start after other
// waits outside any step, still wait for a file that a scanner holds for a
// moment: each has a budget of its own.
TEST_F(UpgradeJournalTest, APutBackAndARecoveryWaitForAHeldFileOnABudgetOfTheirOwn) {
    Tree expected = tree();
    expected["version-task.txt"] = "u.zip";
    for (const bool atAStart : {false, true}) {
        applied(binding_);
        if (atAStart) {
            Journal cut = *loadJournal(root_);
            cut.state = JournalState::puttingBack;
            ASSERT_TRUE(storeJournal(root_, cut).ok());
        }
        HANDLE held =
            ::CreateFileW(fs::path(at("app/a.txt")).wstring().c_str(), GENERIC_READ,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread scanner([held] {
            std::this_thread::sleep_for(std::chrono::milliseconds{500});
            ::CloseHandle(held);
        });
        Status back;
        if (atAStart) {
            const std::chrono::milliseconds loose = platform::heldFileWaits();
            platform::heldFileWaits() = std::chrono::milliseconds{30'000};
            back = UpgradeJournal(root_).recover().status();
            platform::heldFileWaits() = loose;
        } else {
            const platform::HoldBudget failedStep;
            platform::heldFileWaits() = std::chrono::milliseconds{30'000};
            back = UpgradeJournal(root_).putBack();
        }
        scanner.join();
        ASSERT_TRUE(back.ok()) << atAStart << ": " << back.error().text();
        EXPECT_EQ(installed(), expected) << atAStart;
        ASSERT_TRUE(UpgradeJournal(root_).discard().ok());
        fs::remove(at("version-task.txt"));
    }
}
#endif

TEST(UpgradeJournalNames, LeavesItsOwnPathsAndTheTaskFileUnwritten) {
    const std::string root = cleanPath("/svc");
    UpgradeJournal journal(root);
    const std::string folder = joinPath({root, "version", "setaside"});
    EXPECT_TRUE(journal.leavesUnwritten(folder));
    EXPECT_TRUE(journal.leavesUnwritten(joinPath({folder, "journal"})));
    EXPECT_TRUE(journal.leavesUnwritten(joinPath({root, "version-task.txt"})));
    EXPECT_FALSE(journal.leavesUnwritten(folder + "2"));
    EXPECT_FALSE(journal.leavesUnwritten(joinPath({root, "version", "u.zip"})));
    EXPECT_FALSE(journal.leavesUnwritten(joinPath({root, "velmora.lock"})));
    EXPECT_TRUE(journal.writesInPlace(joinPath({root, "velmora.lock"})));
    const bool ignoresCase = nativePathStyle().namesIgnoreCase;
    EXPECT_EQ(journal.leavesUnwritten(joinPath({root, "Version", "SETASIDE", "0"})), ignoresCase);
    EXPECT_EQ(journal.leavesUnwritten(joinPath({root, "Version-Task.txt"})), ignoresCase);
    EXPECT_EQ(journal.writesInPlace(joinPath({root, "VELMORA.LOCK"})), ignoresCase);
}

// Another name of the lock file, beside it, is the lock file too; a name of
// another file there is not.
TEST(UpgradeJournalNames, KnowsTheLockFileUnderAnotherName) {
    ziptest::TempDir dir;
    const std::string root = cleanPath(dir.path());
    ziptest::TempDir::writeAt(joinPath({root, "velmora.lock"}), "");
    ziptest::TempDir::writeAt(joinPath({root, "other.txt"}), "");
    fs::create_hard_link(joinPath({root, "velmora.lock"}), joinPath({root, "VELMOR~1.LOC"}));
    UpgradeJournal journal(root);
    EXPECT_TRUE(journal.writesInPlace(joinPath({root, "VELMOR~1.LOC"})));
    EXPECT_FALSE(journal.writesInPlace(joinPath({root, "other.txt"})));
    EXPECT_FALSE(journal.writesInPlace(joinPath({root, "absent.txt"})));
#ifdef _WIN32
    std::wstring shortName(MAX_PATH, L'\0');
    const std::wstring lock = fs::path(joinPath({root, "velmora.lock"})).wstring();
    shortName.resize(::GetShortPathNameW(lock.c_str(), shortName.data(), MAX_PATH));
    ASSERT_FALSE(shortName.empty());
    ASSERT_NE(fs::path(shortName).filename(), fs::path(lock).filename()) << "no short name here";
    // As a package entry lands: below the root, by the name alone.
    EXPECT_TRUE(journal.writesInPlace(joinPath({root, fs::path(shortName).filename().string()})));
#endif
}

}  // namespace

}  // namespace velmora
