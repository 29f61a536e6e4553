/*
 * Checks what can be told about a package before it is installed. The Delivered cases run the
 * extraction check over a package and then take the runtime, starter, application digest and
 * settings from what it read. The Runtime cases hand a runtime archive to predictRuntimeContents
 * and look at two separate answers: whether it would extract, and the digest of its java entry.
 * Both suites are tables of parameters whose descriptions become the test names.
 */
#include "release/next_start.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "release/delivered_files.h"
#include "tests/support/zip_builder.h"
#include "zip/extraction_check.h"

namespace velmora {

namespace {

using ziptest::TestEntry;

// Test names may hold only letters, digits and underscores, so "the last of two" becomes
// "the_last_of_two". Two descriptions of one suite must still differ after this, since names have
// to be unique. The cast is needed because isalnum is undefined for negative char values.
std::string caseName(std::string what) {
    for (char& c : what) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return what;
}

// What a package brings of the checked files comes from the check's own
// reading: of several entries on one file the last, by the rules of the
// installation's system, and of the application archive only its digest.
struct DeliveryCase {
    const char* what;
    PathStyle style;
    const char* root;
    std::vector<TestEntry> entries;
    const char* runtime;  // what it brings as jre.zip; null for nothing
};

class Delivered : public ::testing::TestWithParam<DeliveryCase> {};

// The entries of kBase are part of each case, so the starter, application and settings
// expectations are the same throughout and only the runtime varies.
TEST_P(Delivered, TakesTheLastEntryOnEachCheckedFileFromTheChecksReading) {
    const DeliveryCase& c = GetParam();
    const std::string bytes = ziptest::zipBytes(c.entries);
    Result<ZipArchive> package = ZipArchive::open(bytes, "package.zip");
    ASSERT_TRUE(package.ok()) << package.error().text();
    DeliveredFiles delivered(*package, c.root, c.style, "bin/velmora");

    Status checked = checkExtraction(*package, c.root, c.style, {}, emptyTree, delivered.pieces());
    ASSERT_TRUE(checked.ok()) << checked.error().text();
    std::optional<std::string> runtime = delivered.takeBytes(kRuntimeName);
    EXPECT_EQ(runtime.has_value(), c.runtime != nullptr);
    // Both conditions are needed: a null expectation cannot be compared as text, and an empty
    // optional cannot be read. A mismatch between them has already been reported above.
    if (c.runtime != nullptr && runtime) {
        EXPECT_EQ(*runtime, c.runtime);
    }
    EXPECT_EQ(delivered.takeBytes("bin/velmora"), std::optional<std::string>("starter"));
    // The entry is spelled "./target/velmora.jar", so this also shows that the path is cleaned
    // before it is matched.
    EXPECT_EQ(delivered.takeDigest(kApplicationName),
              std::optional<platform::Sha256>(platform::sha256Bytes("the jar")));
    // The base package has config.yaml only as a directory, which brings no settings.
    EXPECT_EQ(delivered.takeBytes(kSettingsName), std::nullopt);
}

const std::vector<TestEntry> kBase = {{"bin/velmora", "starter"},
                                      {"./target/velmora.jar", "the jar"},
                                      {"config.yaml/", "", ziptest::kStored, ziptest::kUnix,
                                       ziptest::unixAttributes(ziptest::kDirectory | 0755)}};

// The base entries go in front, so a case's own entries come later in the archive and win where
// they land on the same file.
std::vector<TestEntry> with(std::vector<TestEntry> entries) {
    entries.insert(entries.begin(), kBase.begin(), kBase.end());
    return entries;
}

// "lib/../jre.zip" cleans to jre.zip and, being later, gives "second". JRE.zip is a file of its
// own under the POSIX style, so nothing is expected, but it is the runtime under the Windows style
// and gives "same".
INSTANTIATE_TEST_SUITE_P(
    Cases, Delivered,
    ::testing::Values(DeliveryCase{"the last of two", kPosixStyle, "/inst",
                                   with({{"jre.zip", "first"}, {"lib/../jre.zip", "second"}}),
                                   "second"},
                      DeliveryCase{"another letter case is another file", kPosixStyle, "/inst",
                                   with({{"JRE.zip", "other"}}), nullptr},
                      DeliveryCase{"another letter case is the same file", kWindowsStyle,
                                   "C:\\inst", with({{"JRE.zip", "same"}}), "same"}),
    [](const auto& info) { return caseName(info.param.what); });

// The java.exe digest is taken as the extraction check reads the runtime,
// and read on its own only where the check stopped before it: whatever the
// check found, the entry's own data or its own failure.
struct RuntimeCase {
    const char* what;
    std::vector<TestEntry> entries;
    bool extracts;
    bool javaRead;
};

class Runtime : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(Runtime, GivesTheJavaEntryOfOneReading) {
    const RuntimeCase& c = GetParam();
    // Only the last member, the bytes of the runtime archive, differs between the cases. The
    // starter is an error here, and the runtime is still expected to be judged.
    NextVersion next{
        "/inst",      kPosixStyle,         "bin/velmora", {},
        std::nullopt, Error("no starter"), Error("none"), ziptest::zipBytes(c.entries)};
    RuntimeContents contents = predictRuntimeContents(next);
    // The two results are independent: a runtime that cannot be extracted may still give a java
    // digest.
    EXPECT_EQ(contents.extracts.ok(), c.extracts);
    ASSERT_EQ(contents.java.ok(), c.javaRead) << contents.java.error().text();
    if (c.javaRead) {
        EXPECT_EQ(contents.java->digest, platform::sha256Bytes("the java"));
    }
}

// In the second case "lib" is a file and "lib/modules" needs it to be a directory, so extraction
// fails while the java entry can still be read. In the third the java data itself fails its CRC,
// so there is no digest to give either.
INSTANTIATE_TEST_SUITE_P(
    Cases, Runtime,
    ::testing::Values(
        RuntimeCase{"extracts", {{"lib/a", "a"}, {"bin/java.exe", "the java"}}, true, true},
        RuntimeCase{"names clash before any data is read",
                    {{"bin/java.exe", "the java"}, {"lib", "a file"}, {"lib/modules", "below"}},
                    false,
                    true},
        RuntimeCase{"the java entry's CRC fails",
                    {{"bin/java.exe", "the java", ziptest::kDeflated, ziptest::kUnix,
                      ziptest::unixAttributes(ziptest::kRegularFile | 0755), 1}},
                    false,
                    false}),
    [](const auto& info) { return caseName(info.param.what); });

}  // namespace

}  // namespace velmora
