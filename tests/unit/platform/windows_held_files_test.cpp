// The Windows backend's waits for files that other programs hold: which
// failures count as a hold, the pauses and limits of one path and of one
// step (on a clock of the test's own), the console line and the error texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hold_budget.h"
#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/held_files.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"
#include "tests/support/windows_scratch.h"

namespace velmora {

namespace {

using platform::windows::Attempt;
using platform::windows::HoldClock;
using platform::windows::HoldOutcome;
using platform::windows::Millis;
using platform::windows::rideOutHolds;

// A clock that moves only when the waits pause, and a console of lines.
struct FakeClock {
    Millis time{0};
    std::vector<Millis> pauses;
    std::vector<std::string> said;

    // The three callbacks keep a pointer to this object, so it must outlive the returned clock and
    // stay in place. A pause is recorded and added to the time without sleeping: after pauses of
    // 10 and 20 ms the clock reads 30.
    HoldClock clock() {
        return HoldClock{[this] { return time; },
                         [this](Millis pause) {
                             pauses.push_back(pause);
                             time += pause;
                         },
                         [this](std::string_view line) { said.emplace_back(line); }};
    }
};

// Fails with `failure` `times` times, then succeeds.
struct HeldFor {
    int times;
    Attempt failure{ERROR_SHARING_VIOLATION, false};
    int attempts = 0;

    // The count goes up on each call, before the result is chosen. With times at 4, calls one to
    // four fail and the fifth returns an empty Attempt, which stands for success.
    Attempt operator()() { return attempts++ < times ? failure : Attempt{}; }
};

// More failures than any wait here can use up, and still within the range of int.
constexpr int kForever = 1 << 30;

TEST(HeldFiles, OnlyHoldsThatGoByThemselvesAreWaitedFor) {
    // Access-denied and directory-not-empty are ambiguous, and the second field, busyEntry,
    // settles them. The flag is not enough by itself: path-not-found stays a plain failure with it
    // set.
    const struct {
        Attempt failed;
        bool hold;
    } cases[] = {
        {{ERROR_SHARING_VIOLATION, false}, true},
        {{ERROR_LOCK_VIOLATION, false}, true},
        {{ERROR_DELETE_PENDING, false}, true},
        {{ERROR_ACCESS_DENIED, true}, true},    // an entry pending deletion
        {{ERROR_DIR_NOT_EMPTY, true}, true},    // nothing left but such entries
        {{ERROR_ACCESS_DENIED, false}, false},  // read-only, or missing rights
        {{ERROR_DIR_NOT_EMPTY, false}, false},  // entries of its own
        {{ERROR_FILE_NOT_FOUND, false}, false},
        {{ERROR_PATH_NOT_FOUND, true}, false},
        {{ERROR_DISK_FULL, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::windows::isPassingHold(c.failed), c.hold)
            << c.failed.code << " " << c.failed.busyEntry;
    }
}

TEST(HeldFiles, AnOperationThatWorksOrFailsOtherwiseIsTriedOnce) {
    platform::HoldBudget step;
    // Success and a failure that is no hold take the same way out: one attempt, no pause, and the
    // result handed back unchanged.
    for (Attempt first : {Attempt{}, Attempt{ERROR_ACCESS_DENIED, false}}) {
        FakeClock fake;
        int attempts = 0;
        // The comma expression counts the call and then returns the prepared result.
        HoldOutcome outcome = rideOutHolds(
            "x", [&] { return ++attempts, first; }, fake.clock());
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(outcome.last.code, first.code);
        EXPECT_EQ(outcome.waited, Millis{0});
        EXPECT_TRUE(fake.pauses.empty());
    }
}

TEST(HeldFiles, ABriefHoldIsWaitedOutWithGrowingPausesAndNoLine) {
    platform::HoldBudget step;
    FakeClock fake;
    // Four failures cost four pauses, each twice the last: 10 + 20 + 40 + 80 = 150 ms. The fifth
    // attempt works, well before the second after which a line would be printed.
    HeldFor held{4};
    HoldOutcome outcome = rideOutHolds("x", std::ref(held), fake.clock());
    EXPECT_EQ(outcome.last.code, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(fake.pauses, (std::vector<Millis>{Millis{10}, Millis{20}, Millis{40}, Millis{80}}));
    EXPECT_EQ(outcome.waited, Millis{150});
    EXPECT_TRUE(fake.said.empty());
}

TEST(HeldFiles, AWaitOfMoreThanASecondSaysOnceWhatItWaitsFor) {
    platform::HoldBudget step;
    FakeClock fake;
    // Twelve failures pass the one-second mark without reaching the ten-second limit. With
    // doubling pauses and a ceiling of 500 ms, six pauses make 630 ms, the seventh 1,130, and all
    // twelve 3,630.
    HeldFor held{12};
    HoldOutcome outcome = rideOutHolds(R"(..\jre\lib\a.dat)", std::ref(held), fake.clock());
    EXPECT_EQ(outcome.last.code, static_cast<DWORD>(ERROR_SUCCESS));
    // One line in spite of several pauses after the first second, with the path as the caller
    // spelled it and the line end included.
    EXPECT_EQ(fake.said, std::vector<std::string>{
                             "waiting for ..\\jre\\lib\\a.dat, held by another program\n"});
    for (Millis pause : fake.pauses) {
        EXPECT_LE(pause, Millis{500});
    }
}

TEST(HeldFiles, OnePathWaitsTenSecondsAtMost) {
    platform::HoldBudget step;
    FakeClock fake;
    HeldFor held{kForever};
    HoldOutcome outcome = rideOutHolds("x", std::ref(held), fake.clock());
    EXPECT_EQ(outcome.last.code, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The limit is met exactly, so the last pause is cut to what remains. With the 500 ms ceiling,
    // 630 ms of doubling and eighteen full pauses make 9,630, which leaves 370.
    EXPECT_EQ(outcome.waited, Millis{10'000});
    EXPECT_EQ(fake.time, Millis{10'000});
    EXPECT_EQ(fake.said.size(), 1U);
}

// Three paths at ten seconds each use up the thirty, so the fourth gets one attempt and no wait.
// An inner budget that started afresh would give the fourth another ten.
TEST(HeldFiles, OneStepWaitsThirtySecondsAtMostNestedStepsIncluded) {
    platform::HoldBudget step;
    FakeClock fake;
    std::vector<Millis> waited;
    for (int path = 0; path < 4; ++path) {
        platform::HoldBudget inner;  // adds nothing to the outer step's budget
        HeldFor held{kForever};
        waited.push_back(rideOutHolds("x", std::ref(held), fake.clock()).waited);
    }
    EXPECT_EQ(waited,
              (std::vector<Millis>{Millis{10'000}, Millis{10'000}, Millis{10'000}, Millis{0}}));
    // This hold would pass after a single pause, yet the spent step allows none, so its first
    // failure is final.
    HeldFor brief{1};
    EXPECT_EQ(rideOutHolds("x", std::ref(brief), fake.clock()).last.code,
              static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(HeldFiles, ANewStepHasItsOwnBudget) {
    FakeClock fake;
    {
        // This budget has to end with the block. Were it still open, the next one would count as
        // nested and find nothing left to spend.
        platform::HoldBudget first;
        for (int path = 0; path < 3; ++path) {
            HeldFor held{kForever};
            (void)rideOutHolds("x", std::ref(held), fake.clock());
        }
    }
    platform::HoldBudget second;
    HeldFor brief{1};
    EXPECT_EQ(rideOutHolds("x", std::ref(brief), fake.clock()).last.code,
              static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(HeldFiles, TheNoteSaysWhoHoldsWhereWindowsCanSay) {
    using platform::windows::holdNote;
    // The time is rounded, not cut: 4,600 ms reads as 5 s. Names are joined with commas and a
    // final "and"; an empty list becomes "another program".
    EXPECT_EQ(holdNote({}, Millis{10'000}), " (still held by another program after 10 s)");
    EXPECT_EQ(holdNote({"scan.exe (process 12)"}, Millis{4'600}),
              " (still held by scan.exe (process 12) after 5 s)");
    EXPECT_EQ(
        holdNote({"a.exe (process 1)", "b.exe (process 2)", "c.exe (process 3)"}, Millis{10'000}),
        " (still held by a.exe (process 1), b.exe (process 2) and c.exe (process 3) after "
        "10 s)");
    // A wait of zero means the step had nothing left to spend, so the note gives the step's limit
    // in place of a time.
    EXPECT_EQ(holdNote({}, Millis{0}),
              " (held by another program, after this step's 30 s of waits for held files)");
}

// A step whose budget is spent: real operations on a held file fail at
// once, with the system's text and the note.
void spendTheStep() {
    // The caller must have a HoldBudget open, since that is what the three waits of ten seconds
    // draw from. They run on the fake clock, so thirty seconds are booked without any real time
    // passing.
    FakeClock fake;
    for (int path = 0; path < 3; ++path) {
        HeldFor held{kForever};
        (void)rideOutHolds("x", std::ref(held), fake.clock());
    }
}

// A put-back after a step that spent its budget on held files, and a
// recovery at a start outside any step, each wait against a budget of their
// own, and every removal inside them (which opens a step of its own) against
// the same one.
TEST(HeldFiles, AStepOfItsOwnHasAFreshBudgetAndLeavesTheOuterOneAsItWas) {
    FakeClock fake;
    platform::HoldBudget failed;
    spendTheStep();
    {
        platform::HoldBudget putBack(platform::HoldBudget::kOwn);
        HeldFor brief{1};
        EXPECT_EQ(rideOutHolds("x", std::ref(brief), fake.clock()).last.code,
                  static_cast<DWORD>(ERROR_SUCCESS));
        spendTheStep();
        platform::HoldBudget removal;  // as removeAll opens one: adds nothing
        HeldFor inside{1};
        EXPECT_EQ(rideOutHolds("x", std::ref(inside), fake.clock()).last.code,
                  static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    HeldFor after{1};
    EXPECT_EQ(rideOutHolds("x", std::ref(after), fake.clock()).last.code,
              static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << "the failed step's budget stays spent";
}

TEST(HeldFiles, AHeldFileFailsWithTheSystemsTextAndTheNote) {
    ScratchDir dir;
    const std::string path = dir / "held.txt";
    ASSERT_TRUE(platform::writeFile(path, "x", 0644).ok());
    // Sharing for reading alone blocks deletion, writing and renaming alike, so the three
    // operations below meet the same sharing violation.
    platform::windows::Handle holder(::CreateFileW(platform::windows::widen(path).c_str(),
                                                   GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    platform::HoldBudget step;
    spendTheStep();
    const std::string reason = platform::windows::systemMessage(ERROR_SHARING_VIOLATION) +
                               " (held by another program, after this step's 30 s of waits for "
                               "held files)";
    EXPECT_EQ(platform::removeFile(path).error().text(), "remove " + path + ": " + reason);
    Result<platform::OutputFile> output =
        platform::createOutputFile(path, 0644, platform::ReadOnlyFile::refuse);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().text(), "open " + path + ": " + reason);
    EXPECT_EQ(platform::renameReplace(path, dir / "moved.txt").error().text(),
              "rename " + path + " " + (dir / "moved.txt") + ": " + reason);
    // The step is still spent here, but a first attempt needs no budget, so the removal works as
    // soon as the handle is gone.
    holder.reset();
    EXPECT_TRUE(platform::removeFile(path).ok());
}

TEST(HeldFiles, AFileHeldWithDeleteSharingIsRemovedAndItsFolderWaitsForIt) {
    ScratchDir dir;
    const std::string folder = dir / "tree";
    ASSERT_TRUE(platform::makeDirs(folder, 0755).ok());
    const std::string path = folder + "\\scanned.dat";
    ASSERT_TRUE(platform::writeFile(path, "x", 0644).ok());
    // Sharing for deletion lets others delete the file while this handle is open. Whether the name
    // goes at once or only with the last handle depends on the system, hence the two accepted
    // outcomes below.
    platform::windows::Handle scanner(
        ::CreateFileW(platform::windows::widen(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(scanner.valid());
    EXPECT_TRUE(platform::removeFile(path).ok());
    {
        // The spent budget ends with this block, so the last removal below may wait again if it
        // has to.
        platform::HoldBudget step;
        spendTheStep();
        // Gone at once with POSIX semantics; else pending, so the folder's
        // refusal is a hold.
        Status removed = platform::removeAll(folder);
        if (!removed.ok()) {
            EXPECT_EQ(removed.error().text(),
                      "remove " + folder + ": " +
                          platform::windows::systemMessage(ERROR_DIR_NOT_EMPTY) +
                          " (held by another program, after this step's 30 s of waits for "
                          "held files)");
        }
    }
    scanner.reset();
    // Succeeds on both ways here, since removing a folder that is already gone is no failure.
    EXPECT_TRUE(platform::removeAll(folder).ok());
    EXPECT_EQ(attributesOf(folder), INVALID_FILE_ATTRIBUTES);
}

// A plugin archive promoted over one that a scanner reads: renamed with
// POSIX semantics, the new file takes the name at once and the scanner reads
// on in the old one; renamed the classic way, Windows refuses with a plain
// access denied, which is a hold that the wait rides out.
TEST(HeldFiles, AReplacedFileThatAScannerHoldsIsReplacedAtOnceOrWaitedFor) {
    ScratchDir dir;
    const std::string from = dir / "upgrade.jar";
    const std::string to = dir / "x.jar";
    ASSERT_TRUE(platform::writeFile(from, "new", 0644).ok());
    ASSERT_TRUE(platform::writeFile(to, "old", 0644).ok());
    platform::windows::Handle scanner(
        ::CreateFileW(platform::windows::widen(to).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(scanner.valid());
    {
        platform::HoldBudget step;
        spendTheStep();
        Status renamed = platform::renameReplace(from, to);
        if (!renamed.ok()) {
            const std::string& text = renamed.error().text();
            EXPECT_TRUE(text.starts_with("rename " + from + " " + to + ": " +
                                         platform::windows::systemMessage(ERROR_ACCESS_DENIED) +
                                         " (held by "))
                << text;
            EXPECT_TRUE(text.ends_with(" after this step's 30 s of waits for held files)")) << text;
            scanner.reset();
            EXPECT_TRUE(platform::renameReplace(from, to).ok());
        }
    }
    EXPECT_EQ(*platform::readFile(to), "new");
    EXPECT_FALSE(exists(from));
}

// A folder at the target refuses the rename with access denied too, for
// good: no hold, so it fails at once with the system's text alone.
TEST(HeldFiles, ARenameOntoAFolderIsNoHold) {
    ScratchDir dir;
    const std::string from = dir / "upgrade.jar";
    const std::string to = dir / "x.jar";
    ASSERT_TRUE(platform::writeFile(from, "new", 0644).ok());
    ASSERT_TRUE(platform::makeDirs(to, 0755).ok());
    platform::HoldBudget step;
    Status renamed = platform::renameReplace(from, to);
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().text(), "rename " + from + " " + to + ": " +
                                          platform::windows::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(platform::heldFileWaits(), platform::windows::Millis{0});
    EXPECT_EQ(*platform::readFile(from), "new");
}

}  // namespace

}  // namespace velmora
