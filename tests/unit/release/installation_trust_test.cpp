#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/path.h"
#include "release/installed_release.h"
#include "release/journal_file.h"
#include "release/update_key_block.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// An installation whose starter trusts a key, at release 1.2.0, with the
// journal of a later upgrade in `state` that brought `brought`.
class InstalledTrust : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EcPublicKey key{};
        key.fill(7);
        const UpdateKeyBlock block = updateKeyBlockFor(key);
        fs::create_directories(fs::path(at("bin")));
        ziptest::TempDir::writeAt(at(kStarter),
                                  "starter " + std::string(block.begin(), block.end()) + " code");
        fs::create_directories(fs::path(at("version")));
        ASSERT_TRUE(writeInstalledRelease(root_, *parseRelease("1.2.0")).ok());
    }

    void journalOf(JournalState state, const std::string& brought) const {
        fs::create_directories(fs::path(journalFolderPath(root_)));
        Journal journal;
        journal.state = state;
        journal.release = brought;
        ASSERT_TRUE(storeJournal(root_, journal).ok());
    }

    std::string installed() const {
        Result<Trust> trust = installationTrust(root_, kStarter);
        EXPECT_TRUE(trust.ok()) << trust.error().text();
        return trust && trust->installed ? trust->installed->text() : "none";
    }

    std::string at(const std::string& relative) const { return joinPath({root_, relative}); }

    static constexpr const char* kStarter = "bin/velmora";
    ziptest::TempDir dir_;
    const std::string root_ = dir_.path();
};

// The next start records a proven version's release before it judges a
// package, so verify and the launcher judge against it already; a version
// still on probation, or put back, counts for nothing.
TEST_F(InstalledTrust, CountsTheReleaseOfAProvenVersionNotYetSettled) {
    EXPECT_EQ(installed(), "1.2.0");
    journalOf(JournalState::applied, "1.3.0");
    EXPECT_EQ(installed(), "1.2.0");
    journalOf(JournalState::putBack, "1.3.0");
    EXPECT_EQ(installed(), "1.2.0");
    journalOf(JournalState::proven, "1.3.0");
    EXPECT_EQ(installed(), "1.3.0");
    journalOf(JournalState::proven, "1.1.0");
    EXPECT_EQ(installed(), "1.2.0");
    journalOf(JournalState::proven, "");
    EXPECT_EQ(installed(), "1.2.0");
}

}  // namespace

}  // namespace velmora
