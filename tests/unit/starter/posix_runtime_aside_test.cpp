#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path.h"
#include "starter/old_runtimes.h"
#include "starter/provisioning.h"
#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;

// A file that nothing can remove, root included, while this object lives,
// wherever a rename of a directory above it takes it: the host's stand-in
// for a runtime file that cannot go in place. Root alone may set the flag.
class UnremovableFile {
  public:
    explicit UnremovableFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        pinned_ = fd_ >= 0 && setImmutable(true);
    }
    ~UnremovableFile() {
        if (pinned_) {
            (void)setImmutable(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UnremovableFile(const UnremovableFile&) = delete;
    UnremovableFile& operator=(const UnremovableFile&) = delete;

    bool pinned() const { return pinned_; }

  private:
    bool setImmutable(bool immutable) const {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int fd_;
    bool pinned_ = false;
};

struct AsideCase {
    std::vector<std::string> leftByKilledStarts;
    std::string freeNumber;
};

// Killed starts leave their runtimes aside under numbers of their own, in
// any pattern; the next start still sets jre aside whole, under the first
// free number, rather than removing it in place, which a file that cannot go
// would stop. That file is then left where the runtime went.
TEST(RuntimeAside, SetsJreAsideUnderTheFirstFreeNumberWhateverKilledStartsLeft) {
    const std::vector<AsideCase> cases = {
        {{}, "1"}, {{"1"}, "2"}, {{"1", "2"}, "3"}, {{"1", "2", "3", "5"}, "4"}, {{"2", "3"}, "1"},
    };
    for (const AsideCase& c : cases) {
        TempDir dir;
        const std::string jre = dir / "jre";
        const std::string old = dir / kOldRuntimesDir;
        for (const std::string& number : c.leftByKilledStarts) {
            fs::create_directories(joinPath({old, number, "lib"}));
            TempDir::writeAt(joinPath({old, number, "lib", "half.txt"}), "half removed");
        }
        fs::create_directories(joinPath({jre, "lib"}));
        const UnremovableFile stuck(TempDir::writeAt(joinPath({jre, "lib", "stuck.txt"}), "x"));
        if (!stuck.pinned()) {
            GTEST_SKIP() << "setting the immutable flag takes root and a file system keeping it";
        }
        const std::string zip =
            dir.write("jre.zip", ziptest::zipBytes({{.name = "bin/java.exe", .data = "java"}}));
        Result<platform::InputFile> archive = openRuntimeArchive(zip);
        ASSERT_TRUE(archive) << archive.error().text();

        ::testing::internal::CaptureStdout();
        BackgroundRemoval oldRuntimes;
        Status status = rebuildRuntime(jre, old, *archive, oldRuntimes);
        Status removed = oldRuntimes.wait();
        ::testing::internal::GetCapturedStdout();

        std::string what = "left aside:";
        for (const std::string& number : c.leftByKilledStarts) {
            what += " " + number;
        }
        ASSERT_TRUE(status.ok()) << what << ": " << status.error().text();
        EXPECT_EQ(platform::readFile(joinPath({jre, "bin", "java.exe"})).value(), "java") << what;
        const std::string left = joinPath({old, c.freeNumber, "lib", "stuck.txt"});
        ASSERT_FALSE(removed.ok()) << what;
        EXPECT_NE(removed.error().text().find(left), std::string::npos)
            << what << ": " << removed.error().text();
        std::vector<std::string> remaining;
        for (const fs::directory_entry& entry : fs::directory_iterator(old)) {
            remaining.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(remaining, std::vector<std::string>{c.freeNumber}) << what;
    }
}

}  // namespace

}  // namespace velmora
