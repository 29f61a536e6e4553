#include "zip/extraction_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/zip_builder.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::TestEntry;

// The check says what unzip would say of the same archive, and writes
// nothing; each case is run through both.
struct CheckCase {
    const char* what;
    std::vector<TestEntry> entries;
    std::vector<std::string> excluded;
    const char* refusal;  // the start of the error; null when it extracts
};

class ExtractionCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ExtractionCheck, SaysWhatTheExtractionWouldAndWritesNothing) {
    const CheckCase& c = GetParam();
    ziptest::TempDir dir;
    const std::string archivePath = dir.write("in.zip", ziptest::zipBytes(c.entries));
    const std::string checked = dir / "checked";
    Result<ZipArchive> archive = ZipArchive::open(archivePath);
    ASSERT_TRUE(archive.ok()) << archive.error().text();

    Status check = checkExtraction(*archive, checked, nativePathStyle(), c.excluded);
    EXPECT_FALSE(fs::exists(checked));
    Status extraction = unzip(archivePath, dir / "extracted", c.excluded);
    if (c.refusal == nullptr) {
        EXPECT_TRUE(check.ok()) << check.error().text();
        EXPECT_TRUE(extraction.ok()) << extraction.error().text();
        return;
    }
    ASSERT_FALSE(check.ok());
    ASSERT_FALSE(extraction.ok());
    EXPECT_EQ(check.error().text().rfind(c.refusal, 0), 0u) << check.error().text();
    // Both name the same entry; only the destination in a path differs.
    const std::string text = check.error().text();
    const std::string other = extraction.error().text();
    EXPECT_EQ(text.substr(text.size() - 8), other.substr(other.size() - 8));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionCheck,
    ::testing::Values(
        CheckCase{"plain", {{.name = "a/b.txt", .data = "b"}, {.name = "d/"}}, {}, nullptr},
        CheckCase{
            "escaping", {{.name = "ok.txt"}, {.name = "../x.txt"}}, {}, "illegal file path: "},
        CheckCase{"excluded escaping", {{.name = "../x.txt"}}, {"../x.txt"}, nullptr},
        CheckCase{"bad crc",
                  {{.name = "a.bin", .data = std::string(500, 'a'), .crc32 = 1}},
                  {},
                  "zip: checksum error in \"a.bin\""},
        CheckCase{"unsupported method",
                  {{.name = "a.bin", .data = "abc", .method = 12}},
                  {},
                  "zip: unsupported compression method in \"a.bin\""}),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            c = (c == ' ') ? '_' : c;
        }
        return name;
    });

// Windows' rules hold whatever system the check runs on.
TEST(ExtractionCheckStyle, RefusesWindowsDivertedNamesInTheWindowsStyleOnly) {
    ziptest::TempDir dir;
    Result<ZipArchive> archive =
        ZipArchive::open(dir.write("in.zip", ziptest::zipBytes({{.name = "docs/aux.txt"}})));
    ASSERT_TRUE(archive.ok());
    EXPECT_FALSE(checkExtraction(*archive, "C:\\velmora", kWindowsStyle, {}).ok());
    EXPECT_TRUE(checkExtraction(*archive, "/velmora", kPosixStyle, {}).ok());
}

}  // namespace

}  // namespace velmora
