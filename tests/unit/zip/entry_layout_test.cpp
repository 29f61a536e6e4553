#include "zip/entry_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/support/hostile_archives.h"
#include "tests/support/zip_builder.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

using ziptest::ArchiveWriter;
using ziptest::crcOf;
using ziptest::kStored;
using ziptest::TempDir;
using ziptest::TestEntry;

constexpr std::size_t kLocalNameAt = 30;
constexpr std::size_t kLocalFlagsAt = 6;
constexpr std::size_t kLocalCompressedSizeAt = 18;
constexpr std::size_t kCentralCompressedSizeAt = 20;
constexpr std::size_t kOuterNameLength = 9;  // "outer.bin", "inner.txt"

const std::string kData = "the one entry's data";

// One stored local entry listed twice in the central directory: the smallest
// archive that writes its data twice.
std::string sharedData(bool zip64) {
    ArchiveWriter writer;
    TestEntry entry{.name = "a.txt", .data = kData, .method = kStored, .zip64 = zip64};
    writer.add(entry);
    writer.addCentral(entry, kData.size(), kData.size(), crcOf(kData), 0);
    return writer.finish();
}

// A stored entry whose data is itself a whole local entry, listed in the
// central directory as well: the inner entry lies inside the outer one.
std::string nestedEntry() {
    ArchiveWriter inner;
    inner.add({.name = "inner.txt", .data = kData, .method = kStored});
    std::string innerLocal =
        inner.finish().substr(0, kLocalNameAt + kOuterNameLength + kData.size());
    ArchiveWriter writer;
    writer.add({.name = "outer.bin", .data = innerLocal, .method = kStored});
    writer.addCentral({.name = "inner.txt", .method = kStored}, kData.size(), kData.size(),
                      crcOf(kData), kLocalNameAt + kOuterNameLength);
    return writer.finish();
}

std::string patched(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// One stored entry whose headers both say its data is far longer than the
// bytes before the central directory.
std::string overlongEntry() {
    const std::size_t centralAt = kLocalNameAt + 5 + kData.size();
    std::string bytes = ziptest::zipBytes({{.name = "a.txt", .data = kData, .method = kStored}});
    for (std::size_t sizeAt :
         {kLocalCompressedSizeAt, kLocalCompressedSizeAt + 4, centralAt + kCentralCompressedSizeAt,
          centralAt + kCentralCompressedSizeAt + 4}) {
        bytes[sizeAt + 1] = '\x10';
    }
    return bytes;
}

// The compressed size of the first entry, in both its headers, grown by one
// byte: its data then takes the byte after it.
std::string firstEntryOneByteLonger(std::string bytes) {
    const std::size_t centralAt = ziptest::directoryOffset(bytes);
    for (std::size_t at : {kLocalCompressedSizeAt, centralAt + kCentralCompressedSizeAt}) {
        ziptest::putLE(bytes, at, ziptest::getLE(bytes, at, 4) + 1, 4);
    }
    return bytes;
}

// A gap of one byte between the central directory and its end record.
std::string gapBeforeEndRecord(const std::string& bytes) {
    const std::size_t endAt = bytes.size() - ziptest::kEndRecordSize;
    return bytes.substr(0, endAt) + '\0' + bytes.substr(endAt);
}

// The first entry's local header said to begin 10 bytes before the file ends.
std::string localHeaderPastTheEnd(std::string bytes) {
    ziptest::putLE(bytes, ziptest::directoryOffset(bytes) + ziptest::kCentralOffsetAt,
                   bytes.size() - 10, 4);
    return bytes;
}

std::string one() {
    return ziptest::zipBytes({{.name = "a.txt", .data = kData, .method = kStored}});
}

std::string plain() {
    return ziptest::zipBytes(
        {{.name = "a.txt", .data = kData, .method = kStored}, {.name = "b.txt", .data = kData}});
}

struct RefusedCase {
    const char* what;
    std::function<std::string()> archive;
    std::string reason;
};

// Named in test listings by what it shows, not by its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusedLayout : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLayout, FailsAtOpeningAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.write("in.zip", GetParam().archive());
    Result<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().text(), "open " + path + ": " + GetParam().reason);

    Status extracted = unzip(path, dir / "dest", {});
    ASSERT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.error().text(), archive.error().text());
    EXPECT_FALSE(std::filesystem::exists(dir / "dest"));
}

INSTANTIATE_TEST_SUITE_P(
    ZipArchive, RefusedLayout,
    ::testing::Values(
        RefusedCase{"SharedData", [] { return sharedData(false); },
                    "entries \"a.txt\" and \"a.txt\" overlap"},
        RefusedCase{"SharedZip64Data", [] { return sharedData(true); },
                    "entries \"a.txt\" and \"a.txt\" overlap"},
        RefusedCase{"NestedEntry", nestedEntry, "entries \"outer.bin\" and \"inner.txt\" overlap"},
        RefusedCase{"LocalNameDiffers", [] { return patched(plain(), kLocalNameAt, 'z'); },
                    "local header of \"a.txt\" does not match the central directory"},
        RefusedCase{"LocalSizeDiffers",
                    [] { return patched(plain(), kLocalCompressedSizeAt, '\x01'); },
                    "local header of \"a.txt\" does not match the central directory"},
        RefusedCase{"DataRunsIntoTheDirectory", overlongEntry,
                    "data of \"a.txt\" runs into the central directory"},
        RefusedCase{"DataRunsOneByteIntoTheDirectory",
                    [] { return firstEntryOneByteLonger(one()); },
                    "data of \"a.txt\" runs into the central directory"},
        RefusedCase{"DataRunsOneByteIntoTheNextEntry",
                    [] { return firstEntryOneByteLonger(plain()); },
                    "entries \"a.txt\" and \"b.txt\" overlap"},
        RefusedCase{"SharedDataWithoutLocalSignature", ziptest::sharedDataWithoutLocalSignature,
                    "local header of \"a.txt\" is missing"},
        RefusedCase{"LocalHeaderPastTheEnd", [] { return localHeaderPastTheEnd(one()); },
                    "local header of \"a.txt\" is missing"},
        RefusedCase{"DecoyDirectory", ziptest::decoyDirectory, "more than one central directory"},
        RefusedCase{"DirectoryEndsBeforeItsEndRecord", [] { return gapBeforeEndRecord(plain()); },
                    "central directory does not end at its end record"},
        RefusedCase{"Zip64EndDisagrees", [] { return ziptest::withZip64End(plain(), 3); },
                    "zip64 end of central directory disagrees with the end record"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.what); });

TEST(ZipArchive, OpensEntriesThatFollowEachOtherAndSizesAfterTheData) {
    TempDir dir;
    // With the data-descriptor flag the local sizes are zero: they follow the
    // data, and only the directory's count.
    std::string described = patched(plain(), kLocalFlagsAt, '\x08');
    for (std::size_t at = kLocalCompressedSizeAt; at < kLocalCompressedSizeAt + 8; ++at) {
        described[at] = '\0';
    }
    // A name with a NUL byte is listed with a space for it, and found all the
    // same.
    std::string withNul = ziptest::zipBytes(
        {{.name = std::string("a\0b", 3), .data = kData}, {.name = "b.txt", .data = kData}});
    // Entries that end where the next begins, and a last entry that ends
    // where the directory begins, are the bounds that are allowed.
    for (const std::string& bytes : {plain(), described, withNul, ziptest::withZip64End(plain(), 2),
                                     ziptest::withZip64End(plain(), 0xFFFF)}) {
        Result<ZipArchive> archive = ZipArchive::open(dir.write("in.zip", bytes));
        ASSERT_TRUE(archive) << archive.error().text();
        EXPECT_EQ(archive->entries().size(), 2U);
    }
}

}  // namespace

}  // namespace velmora
