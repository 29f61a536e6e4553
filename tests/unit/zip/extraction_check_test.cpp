#include "zip/extraction_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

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

    Status check = checkExtraction(*archive, checked, nativePathStyle(), c.excluded, emptyTree);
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
    EXPECT_FALSE(checkExtraction(*archive, "C:\\velmora", kWindowsStyle, {}, emptyTree).ok());
    EXPECT_TRUE(checkExtraction(*archive, "/velmora", kPosixStyle, {}, emptyTree).ok());
}

// A path the system cannot name at all is refused exactly past its longest,
// counted in the system's own units: UTF-16 on Windows, where a character
// beyond the basic plane takes two, bytes elsewhere.
TEST(ExtractionCheckStyle, RefusesAPathOnlyPastTheLongestTheSystemNames) {
    struct LengthCase {
        PathStyle style;
        std::string dest;
        std::string unit;  // one character of the name and its length in units
        std::size_t unitLength;
    };
    const LengthCase cases[] = {
        {kWindowsStyle, "C:\\v", "a", 1},
        {kWindowsStyle, "C:\\v", "\xC3\xA9", 1},
        {kWindowsStyle, "C:\\v", "\xF0\x9F\x98\x80", 2},
        {kPosixStyle, "/v", "a", 1},
        {kPosixStyle, "/v", "\xC3\xA9", 2},
    };
    for (const LengthCase& c : cases) {
        for (const std::size_t over : {std::size_t{0}, std::size_t{1}}) {
            // dest, a separator and the name: the name's units make up the rest.
            const std::size_t units = c.style.longestPath + over - c.dest.size() - 1;
            std::string last;
            for (int i = 0; i < 50; ++i) {
                last += c.unit;
            }
            std::size_t left = units - 50 * c.unitLength;
            std::string name = left % 2 == 1 ? "e" : "";
            for (; left >= 2; left -= 2) {
                name = "d/" + name;
            }
            name += last;
            ASSERT_EQ(c.dest.size() + 1 + systemPathLength(name, c.style),
                      c.style.longestPath + over);
            ziptest::TempDir dir;
            Result<ZipArchive> archive =
                ZipArchive::open(dir.write("in.zip", ziptest::zipBytes({{.name = name}})));
            ASSERT_TRUE(archive.ok());
            Status check = checkExtraction(*archive, c.dest, c.style, {}, emptyTree);
            EXPECT_EQ(check.ok(), over == 0) << c.unit << " over by " << over;
            if (!check.ok()) {
                EXPECT_NE(check.error().text().find("is longer than the system allows"),
                          std::string::npos);
            }
        }
    }
}

// A tree of a few paths, under the style's letter-case rules; nothing
// stands anywhere else.
using FakeTree = std::map<std::string, Standing>;

StandingProbe probeOf(const FakeTree& tree, PathStyle style) {
    return [tree, style](const std::string& path) {
        for (const auto& [at, standing] : tree) {
            if (samePathName(at, path, style)) {
                return standing;
            }
        }
        return Standing::nothing;
    };
}

struct ClashCase {
    const char* what;
    std::vector<std::string> names;  // a trailing '/' makes a folder entry
    PathStyle style;
    FakeTree tree;
    const char* refusal;  // the whole error; null when the names fit
};

class NameClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(NameClash, RefusesAFileAndAFolderOfOneName) {
    const ClashCase& c = GetParam();
    std::vector<TestEntry> entries;
    for (const std::string& name : c.names) {
        entries.push_back({.name = name, .data = name});
    }
    ziptest::TempDir dir;
    Result<ZipArchive> archive = ZipArchive::open(dir.write("in.zip", ziptest::zipBytes(entries)));
    ASSERT_TRUE(archive.ok()) << archive.error().text();
    const std::string dest = c.style.driveLetters ? "C:\\svc" : "/svc";

    Status check = checkExtraction(*archive, dest, c.style, {}, probeOf(c.tree, c.style));
    if (c.refusal == nullptr) {
        EXPECT_TRUE(check.ok()) << check.error().text();
    } else {
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(check.error().text(), c.refusal);
    }
}

const FakeTree kWebroot = {{"/svc/webroot", Standing::folder},
                           {"/svc/webroot/d3", Standing::folder},
                           {"/svc/webroot/d3/x", Standing::file},
                           {"/svc/notes", Standing::file}};

INSTANTIATE_TEST_SUITE_P(
    Cases, NameClash,
    ::testing::Values(
        ClashCase{"file then below",
                  {"a", "a/b"},
                  kPosixStyle,
                  {},
                  "name clash in the package: \"a/b\" needs a folder where \"a\" is a file"},
        ClashCase{"below then file",
                  {"a/b/c", "x", "a/b"},
                  kPosixStyle,
                  {},
                  "name clash in the package: \"a/b/c\" needs a folder where \"a/b\" is a file"},
        ClashCase{"file and folder entry",
                  {"a", "a/"},
                  kPosixStyle,
                  {},
                  "name clash in the package: \"a/\" needs a folder where \"a\" is a file"},
        ClashCase{"cleaned names",
                  {"./a", "a\\b"},
                  kPosixStyle,
                  {},
                  "name clash in the package: \"a\\b\" needs a folder where \"./a\" is a file"},
        ClashCase{"letter case on windows",
                  {"Lib", "lib/modules"},
                  kWindowsStyle,
                  {},
                  "name clash in the package: \"lib/modules\" needs a folder where \"Lib\" is a "
                  "file"},
        ClashCase{"letter case on posix", {"Lib", "lib/modules"}, kPosixStyle, {}, nullptr},
        ClashCase{"several files on one", {"a", "./a", "A"}, kWindowsStyle, {}, nullptr},
        ClashCase{
            "names sorting between", {"a", "a!", "a.b/c", "a0/d", "b/"}, kPosixStyle, {}, nullptr},
        ClashCase{"file over a folder",
                  {"webroot/d2", "webroot/d3"},
                  kPosixStyle,
                  kWebroot,
                  "name clash with the installation: \"webroot/d3\" would replace the folder "
                  "/svc/webroot/d3"},
        ClashCase{
            "file over a folder, other case",
            {"WebRoot/D3"},
            kWindowsStyle,
            {{"c:\\svc\\webroot", Standing::folder}, {"c:\\svc\\webroot\\d3", Standing::folder}},
            "name clash with the installation: \"WebRoot/D3\" would replace the folder "
            "C:\\svc\\WebRoot\\D3"},
        ClashCase{"parent is a file",
                  {"webroot/d3/y", "notes/today.txt"},
                  kPosixStyle,
                  kWebroot,
                  "name clash with the installation: \"notes/today.txt\" needs a folder where "
                  "the file /svc/notes stands"},
        ClashCase{"folder entry on a file",
                  {"notes/"},
                  kPosixStyle,
                  kWebroot,
                  "name clash with the installation: \"notes/\" needs a folder where the file "
                  "/svc/notes stands"},
        ClashCase{"files over files, folders over folders",
                  {"notes", "webroot/", "webroot/d3/x", "new/a/b"},
                  kPosixStyle,
                  kWebroot,
                  nullptr}),
    [](const ::testing::TestParamInfo<ClashCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(NameClashExclusions, AnExcludedEntryClashesWithNothing) {
    ziptest::TempDir dir;
    Result<ZipArchive> archive = ZipArchive::open(
        dir.write("in.zip", ziptest::zipBytes({{.name = "notes"}, {.name = "notes/x"}})));
    ASSERT_TRUE(archive.ok());
    EXPECT_TRUE(checkExtraction(*archive, "/svc", kPosixStyle, {"notes/x"}, emptyTree).ok());
}

// A name of tens of thousands of components is asked about as far as the
// tree goes, not once for every folder it would make.
TEST(NameClashTree, StopsAskingBelowWhereNothingStands) {
    std::string deep;
    // Deep, but within what Windows can name.
    for (int i = 0; i < 15000; ++i) {
        deep += "a/";
    }
    ziptest::TempDir dir;
    Result<ZipArchive> archive =
        ZipArchive::open(dir.write("in.zip", ziptest::zipBytes({{.name = deep + "f"}})));
    ASSERT_TRUE(archive.ok());
    int asked = 0;
    auto tree = [&asked](const std::string& /*path*/) {
        ++asked;
        return Standing::nothing;
    };
    EXPECT_TRUE(checkExtraction(*archive, "C:\\svc", kWindowsStyle, {}, tree).ok());
    EXPECT_EQ(asked, 1);
}

}  // namespace

}  // namespace velmora
