#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hostile_archives.h"
#include "tests/support/layout_property.h"
#include "tests/support/recording_source.h"
#include "tests/support/zip_builder.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

using ziptest::crcOf;
using ziptest::kStored;
using ziptest::TempDir;

void put16(std::string& out, std::uint64_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

constexpr std::size_t kEndSize = 22;

std::string plain() {
    return ziptest::zipBytes({{.name = "a.txt", .data = "first entry", .method = kStored},
                              {.name = "b.txt", .data = std::string(300, 'b')}});
}

// Entries whose sizes and CRC-32 follow their data in a data descriptor, as
// streaming writers make them; `signed` descriptors begin with their
// signature.
std::string withDescriptors(bool withSignature) {
    std::string local;
    std::string central;
    int count = 0;
    for (const std::string name : {"one.txt", "two.txt"}) {
        const std::string data = "data of " + name;
        const std::string stored = ziptest::deflateRaw(data);
        const std::uint64_t offset = local.size();
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0x0008);
        put16(local, ziptest::kDeflated);
        put32(local, 0x00210000);  // time and date
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        put16(local, name.size());
        put16(local, 0);
        local += name + stored;
        if (withSignature) {
            put32(local, 0x08074b50);
        }
        put32(local, crcOf(data));
        put32(local, stored.size());
        put32(local, data.size());
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);
        put16(central, 20);
        put16(central, 0x0008);
        put16(central, ziptest::kDeflated);
        put32(central, 0x00210000);
        put32(central, crcOf(data));
        put32(central, stored.size());
        put32(central, data.size());
        put16(central, name.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, ziptest::unixAttributes(ziptest::kRegularFile | 0644));
        put32(central, offset);
        central += name;
        ++count;
    }
    std::string out = local + central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, central.size());
    put32(out, local.size());
    put16(out, 0);
    return out;
}

// A program in front of the archive, as self-extracting archives carry one;
// the archive's offsets count from where it begins.
std::string withPrefix(const std::string& archive) {
    std::string prefix = "MZ";
    prefix += std::string(4094, '\x90');
    return prefix + archive;
}

std::string sampleData(std::size_t size) {
    std::mt19937 random(7);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

// An archive stored, uncompressed, as the last entry of another, whose end
// records then lie within the last 64 KiB of the outer one; `large` puts
// more than 64 KiB before it.
std::string archiveInArchive(const std::string& inner, bool large) {
    return ziptest::zipBytes(
        {{.name = "first.bin", .data = sampleData(large ? 100000 : 100), .method = kStored},
         {.name = "lib/inner.jar", .data = inner, .method = kStored}});
}

std::string readAll(const ZipArchive& archive, std::size_t index) {
    Result<ZipEntryStream> data = archive.openEntry(index);
    EXPECT_TRUE(data) << data.error().text();
    std::string out;
    std::vector<unsigned char> buffer(4096);
    while (data) {
        Result<std::size_t> got = data->read(buffer.data(), buffer.size());
        EXPECT_TRUE(got) << got.error().text();
        if (!got || *got == 0) {
            break;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
    return out;
}

struct WellFormedCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
};

void PrintTo(const WellFormedCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<WellFormedCase> wellFormed() {
    std::string inner = ziptest::zipBytes({{.name = "x/y.class", .data = "inner data"}});
    std::string emptyInner;
    put32(emptyInner, 0x06054b50);
    emptyInner += std::string(kEndSize - 4, '\0');
    return {
        {"Plain", plain(), {"a.txt", "b.txt"}},
        {"DataInFront", withPrefix(plain()), {"a.txt", "b.txt"}},
        {"DataDescriptors", withDescriptors(true), {"one.txt", "two.txt"}},
        {"DataInFrontOfDataDescriptors", withPrefix(withDescriptors(true)), {"one.txt", "two.txt"}},
        {"DataInFrontOfUnsignedDataDescriptors",
         withPrefix(withDescriptors(false)),
         {"one.txt", "two.txt"}},
        {"ArchiveStoredLast", archiveInArchive(inner, false), {"first.bin", "lib/inner.jar"}},
        {"ArchiveStoredLastInALargeOne",
         archiveInArchive(inner, true),
         {"first.bin", "lib/inner.jar"}},
        {"EmptyArchiveStoredLast",
         archiveInArchive(emptyInner, true),
         {"first.bin", "lib/inner.jar"}},
        {"DataInFrontOfAnArchiveStoredLast",
         withPrefix(archiveInArchive(inner, true)),
         {"first.bin", "lib/inner.jar"}},
    };
}

class WellFormedArchive : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(WellFormedArchive, OpensAndExtractsEveryEntry) {
    TempDir dir;
    const std::string path = dir.write("in.zip", GetParam().bytes);
    Result<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.error().text();
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive->entries()) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, GetParam().names);
    Status extracted = unzip(*archive, dir / "dest", {});
    ASSERT_TRUE(extracted.ok()) << extracted.error().text();
    for (const std::string& name : names) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir / "dest") / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(ZipArchive, WellFormedArchive, ::testing::ValuesIn(wellFormed()),
                         [](const ::testing::TestParamInfo<WellFormedCase>& info) {
                             return std::string(info.param.what);
                         });

TEST(ZipArchive, ReadsTheEntriesOfAnArchiveWithDataInFrontFromWhereTheArchiveBegins) {
    const std::string bytes = withPrefix(withDescriptors(true));
    ziptest::RecordedReads reads;
    Result<ZipArchive> archive = ZipArchive::open(ziptest::recordingSource(bytes, reads), "in.zip");
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(archive->start(), 4096U);
    EXPECT_EQ(readAll(*archive, 0), "data of one.txt");
    EXPECT_EQ(readAll(*archive, 1), "data of two.txt");
}

// An Info-ZIP Unicode Path field: version 1, the CRC-32 of the stored name,
// and the name in UTF-8.
std::string unicodePathField(const std::string& stored, const std::string& utf8) {
    std::string field;
    put16(field, 0x7075);
    put16(field, 5 + utf8.size());
    field += '\x01';
    put32(field, crcOf(stored));
    return field + utf8;
}

// "café.txt" stored in code page 437 (é is 0x82), with its Unicode Path field
// in the local and the central header alike.
std::string legacyNameWithUnicodePath() {
    const std::string stored = "caf\x82.txt";
    const std::string field = unicodePathField(stored, "caf\xc3\xa9.txt");
    const std::string data = "bonjour";
    std::string local;
    put32(local, 0x04034b50);
    put16(local, 20);
    put16(local, 0);
    put16(local, kStored);
    put32(local, 0x00210000);
    put32(local, crcOf(data));
    put32(local, data.size());
    put32(local, data.size());
    put16(local, stored.size());
    put16(local, field.size());
    local += stored + field + data;
    std::string central;
    put32(central, 0x02014b50);
    put16(central, 20);  // made by MS-DOS
    put16(central, 20);
    put16(central, 0);
    put16(central, kStored);
    put32(central, 0x00210000);
    put32(central, crcOf(data));
    put32(central, data.size());
    put32(central, data.size());
    put16(central, stored.size());
    put16(central, field.size());
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, 0);
    central += stored + field;
    std::string out = local + central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, central.size());
    put32(out, local.size());
    put16(out, 0);
    return out;
}

TEST(ZipArchive, ListsTheStoredNameOfAnEntryWithAUnicodePathField) {
    TempDir dir;
    Result<ZipArchive> archive = ZipArchive::open(dir.write("in.zip", legacyNameWithUnicodePath()));
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->entries().size(), 1U);
    EXPECT_EQ(archive->entries()[0].name, "caf\x82.txt");
    EXPECT_EQ(readAll(*archive, 0), "bonjour");
}

// Copies of the end record after the real one, each naming the same
// directory, as many as fit in the last 64 KiB and more.
std::string endRecordFlood(const std::string& archive, std::size_t copies) {
    std::string out = archive;
    const std::string end = archive.substr(archive.size() - kEndSize);
    for (std::size_t i = 0; i < copies; ++i) {
        out += end;
    }
    return out;
}

std::string largeDirectory() {
    ziptest::ArchiveWriter writer;
    for (int i = 0; i < 20000; ++i) {
        writer.add({.name = "dir/entry-" + std::to_string(i) + ".txt",
                    .data = std::to_string(i),
                    .method = kStored});
    }
    return writer.finish();
}

TEST(ZipArchive, OpeningReadsAtMostTwiceTheArchivePlus64KiB) {
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    std::string smallDirectory = plain();
    std::string bigDirectory = largeDirectory();
    for (const Case& c :
         {Case{"end-record flood", endRecordFlood(smallDirectory, 3000), false},
          Case{"end-record flood after a large directory", endRecordFlood(bigDirectory, 3000),
               false},
          Case{"large directory", bigDirectory, true},
          Case{"data in front of a large directory", withPrefix(bigDirectory), true}}) {
        ziptest::RecordedReads reads;
        Result<ZipArchive> archive =
            ZipArchive::open(ziptest::recordingSource(c.bytes, reads), "in.zip");
        EXPECT_EQ(static_cast<bool>(archive), c.opens) << c.what;
        EXPECT_LE(reads.total, 2 * c.bytes.size() + std::size_t{64} * 1024) << c.what;
    }
}

TEST(ZipArchive, RefusesAFloodOfEndRecordsBeforeWritingAnything) {
    TempDir dir;
    const std::string path = dir.write("in.zip", endRecordFlood(plain(), 3000));
    Status extracted = unzip(path, dir / "dest", {});
    ASSERT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.error().text(),
              "open " + path + ": too many end of central directory records");
    EXPECT_FALSE(std::filesystem::exists(dir / "dest"));
}

std::vector<std::string> corpus() {
    std::vector<std::string> archives;
    for (const auto& file : std::filesystem::directory_iterator(UNZIP_CORPUS_DIR)) {
        std::ifstream in(file.path(), std::ios::binary);
        archives.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return archives;
}

TEST(ZipArchive, LibzipReadsNoEntryOutsideTheExtentTheCheckGaveIt) {
    std::vector<std::string> seeds = corpus();
    for (const WellFormedCase& c : wellFormed()) {
        seeds.push_back(c.bytes);
    }
    seeds.push_back(legacyNameWithUnicodePath());
    seeds.push_back(endRecordFlood(plain(), 40));
    seeds.push_back(ziptest::sharedDataWithoutLocalSignature());
    seeds.push_back(ziptest::decoyDirectory());
    seeds.push_back(ziptest::withZip64End(plain(), 2));
    for (const std::string& seed : seeds) {
        EXPECT_EQ(ziptest::layoutPropertyBreach(seed), "");
    }
    // Damage of every kind a few bytes at a time, from a fixed seed.
    std::mt19937 random(18);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = seeds[random() % seeds.size()];
        if (bytes.empty() || bytes.size() > std::size_t{64} * 1024) {
            continue;
        }
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        EXPECT_EQ(ziptest::layoutPropertyBreach(bytes), "") << "round " << round;
    }
}

}  // namespace

}  // namespace velmora
