// The file lock that keeps one instance per installation, on both targets:
// exclusive across handles and processes, dropped by the system when its
// holder dies, never inherited, and no obstacle to a package that writes a
// file of the same name.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/path.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include "platform/posix/file_lock.h"
#endif

namespace velmora {

namespace {

using platform::FileLock;
using ziptest::TempDir;

std::string testProgram(const std::string& name) {
    return joinPath({dirPath(*platform::executablePath()), "..", "test-programs",
                     name + nativePathStyle().executableSuffix});
}

// The lock on `path`, failing the test when it is not free.
FileLock take(const std::string& path) {
    Result<std::optional<FileLock>> lock = platform::tryLockFile(path);
    if (!lock) {
        ADD_FAILURE() << lock.error().text();
        return FileLock(platform::OpenFile::kNoHandle);
    }
    EXPECT_TRUE(lock->has_value()) << path << " is held";
    return lock->has_value() ? std::move(**lock) : FileLock(platform::OpenFile::kNoHandle);
}

bool isHeld(const std::string& path) {
    Result<std::optional<FileLock>> lock = platform::tryLockFile(path);
    EXPECT_TRUE(lock) << lock.error().text();
    return lock && !lock->has_value();
}

// The status lock_holder ends with: 4 when the lock was held, the status
// of its kill once it had taken it, 0 after a normal end with `how` "exit".
std::uint32_t runHolder(const std::string& path, const std::string& how = "kill") {
    std::vector<std::string> args{path};
    if (how == "exit") {
        args.push_back(how);
    }
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(testProgram("lock_holder"), "lock_holder", args, std::nullopt, {});
    EXPECT_TRUE(outcome) << outcome.error().text();
    return outcome ? outcome->status : 0;
}

const std::uint32_t kKilled = nativePathStyle().driveLetters ? 9U : 137U;

TEST(FileLock, IsExclusiveUntilReleasedAndCreatesItsFile) {
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    FileLock first = take(path);
    EXPECT_TRUE(platform::statPath(path));
    EXPECT_TRUE(isHeld(path));
    EXPECT_EQ(runHolder(path), 4U);
    first.release();
    FileLock second = take(path);
    EXPECT_TRUE(isHeld(path));
    second.release();
    EXPECT_FALSE(isHeld(path));
}

TEST(FileLock, IsDroppedWhenItsHolderEndsHoweverItEnds) {
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    ASSERT_EQ(runHolder(path), kKilled);
    EXPECT_FALSE(isHeld(path));
    ASSERT_EQ(runHolder(path, "exit"), 0U);
    EXPECT_FALSE(isHeld(path));
}

// The child is alive while its input is fed: it reads to the end of it.
TEST(FileLock, IsNotInheritedByAChild) {
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    FileLock lock = take(path);
    bool heldWhileChildRan = true;
    platform::StandardInput input{"", [&] {
                                      lock.release();
                                      heldWhileChildRan = isHeld(path);
                                  }};
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(testProgram("fake_jvm"), "java", {}, input, {});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->status, 0U);
    EXPECT_FALSE(heldWhileChildRan);
}

TEST(FileLock, TakesAFileRemovedByHandWhileFree) {
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    take(path).release();
    ASSERT_TRUE(platform::removeFile(path).ok());
    FileLock lock = take(path);
    EXPECT_TRUE(platform::statPath(path));
    EXPECT_TRUE(isHeld(path));
}

// What the extraction of a version package carrying a file of that name
// does, read-only or not, while the launcher holds the lock.
TEST(FileLock, LetsAPackageRewriteTheFileWhileHeld) {
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    FileLock lock = take(path);
    for (unsigned perm : {0644U, 0444U}) {
        const std::string data = "from a package " + std::to_string(perm) + "\n";
        Result<platform::OutputFile> file =
            platform::createOutputFile(path, perm, platform::ReadOnlyFile::rewrite);
        ASSERT_TRUE(file) << file.error().text();
        EXPECT_TRUE(file->write(data.data(), data.size()).ok());
        file->close();
        EXPECT_EQ(*platform::readFile(path), data);
        EXPECT_TRUE(isHeld(path));
    }
}

// Windows refuses to remove a held lock file, so that a second instance can
// never lock a new file of the same name.
TEST(FileLock, HeldFileCannotBeRemovedOnWindows) {
    if (!nativePathStyle().driveLetters) {
        GTEST_SKIP() << "POSIX lets any file be removed; the next taker then locks a new one";
    }
    TempDir dir;
    const std::string path = dir / "velmora.lock";
    FileLock lock = take(path);
    EXPECT_FALSE(platform::removeFile(path).ok());
    EXPECT_TRUE(isHeld(path));
}

#ifndef _WIN32
// What another program may do to the file between the opening of the lock
// file and its locking, once.
struct Race {
    const char* what;
    std::function<void(const std::string& path, std::optional<FileLock>& other)> act;
    bool taken;  // whether the lock is then the caller's
};

// A lock on a file that no name reaches any more keeps nobody out: the
// caller must lock the file the path names once it holds a lock.
TEST(FileLock, LocksTheFileItsPathNamesWhenTheFileChangesBeforeTheLock) {
    const Race races[] = {
        {"removed",
         [](const std::string& path, std::optional<FileLock>&) {
             ASSERT_TRUE(platform::removeFile(path).ok());
         },
         true},
        {"replaced",
         [](const std::string& path, std::optional<FileLock>&) {
             const std::string next = path + ".next";
             ASSERT_TRUE(platform::writeFile(next, "new", 0644).ok());
             ASSERT_TRUE(platform::renameReplace(next, path).ok());
         },
         true},
        {"replaced by a file another instance holds",
         [](const std::string& path, std::optional<FileLock>& other) {
             const std::string next = path + ".next";
             other = take(next);
             ASSERT_TRUE(platform::renameReplace(next, path).ok());
         },
         false},
    };
    for (const Race& race : races) {
        TempDir dir;
        const std::string path = dir / "velmora.lock";
        take(path).release();
        std::optional<FileLock> other;
        bool raced = false;
        platform::posix::beforeLocking = [&](const std::string& opened) {
            if (!std::exchange(raced, true)) {
                race.act(opened, other);
            }
        };
        Result<std::optional<FileLock>> lock = platform::tryLockFile(path);
        platform::posix::beforeLocking = nullptr;
        ASSERT_TRUE(raced) << race.what;
        ASSERT_TRUE(lock) << race.what << ": " << lock.error().text();
        EXPECT_EQ(lock->has_value(), race.taken) << race.what;
        EXPECT_TRUE(isHeld(path)) << race.what;
    }
}
#endif

}  // namespace

}  // namespace velmora
