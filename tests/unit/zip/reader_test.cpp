/*
 * Reads zip archives made in memory or in a temporary directory and checks what the reader lists,
 * hands out and reports as errors. The path is the same throughout: build the bytes, write them to
 * disk, open the archive, open an entry by its index in the listing, and read until a read gives 0
 * or an error. A helper runs that whole path and keeps the bytes that came before a failure, so
 * that tests can check both. Damaged archives are made by recording a wrong checksum or size, or
 * by altering bytes after building. The last test digests an entry found by its name.
 */
#include "zip/reader.h"

#include "zip/entry_digest.h"

#include <gtest/gtest.h>
#include <isa-l/crc.h>

#include <random>

#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

using ziptest::kDeflated;
using ziptest::kStored;
using ziptest::TempDir;
using ziptest::TestEntry;

// What one pass over an entry gave. Both members can be filled at once: `data` keeps the bytes
// handed out before the read that failed. An `error` without a value means that the entry was read
// to its end.
struct ReadOutcome {
    std::string data;
    std::optional<std::string> error;
};

// Reads entry `index` to its end or its first error, `chunk` bytes at a time.
ReadOutcome readEntry(const std::string& archivePath, std::size_t index, std::size_t chunk) {
    // A failure to open the archive or the entry ends up in the same `error` as a failed read,
    // with no data. A test that cares which stage failed must tell it from the text.
    Result<ZipArchive> archive = ZipArchive::open(archivePath);
    if (!archive) {
        return {"", archive.error().text()};
    }
    Result<ZipEntryStream> stream = archive->openEntry(index);
    if (!stream) {
        return {"", stream.error().text()};
    }
    ReadOutcome outcome;
    std::vector<unsigned char> buffer(chunk);
    // A read that gives 0 is the end of the entry. A shorter read than asked for is not, so the
    // loop goes on after one.
    for (;;) {
        Result<std::size_t> got = stream->read(buffer.data(), buffer.size());
        if (!got) {
            outcome.error = got.error().text();
            return outcome;
        }
        if (*got == 0) {
            return outcome;
        }
        outcome.data.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

// Text with runs of noise, so that its compressed form is large too and is
// read in several pieces that end anywhere in the deflate stream.
std::string sampleText(std::size_t size) {
    // The seed is fixed and the standard prescribes the generator's output, so the sample has the
    // same bytes in each run.
    std::mt19937 noise(7);
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
        for (std::size_t n = i % 3 == 0 ? 24 : 0; n > 0; --n) {
            text += static_cast<char>(noise());
        }
    }
    text.resize(size);
    return text;
}

// Entries come back in the order they were added, with names and attributes untouched. The fields
// left out here show the builder's defaults: the Unix entry sets neither `madeBy` nor `method` and
// is expected with 3 and deflated.
TEST(ZipArchive, ListsTheCentralDirectoryAsStored) {
    TempDir dir;
    // The byte 0xe9 followed by a dot is not valid UTF-8. The name must still come back byte for
    // byte, neither refused nor converted.
    TestEntry latin1{.name = "caf\xe9.txt",
                     .data = "x",
                     .method = kStored,
                     .madeBy = 0,
                     .externalAttributes = 0x01};
    // The Unix mode sits in the upper 16 bits of the external attributes.
    TestEntry unix{.name = "bin/java.exe", .data = "y", .externalAttributes = 0100755U << 16};
    TestEntry other{.name = "dir/", .method = kStored, .madeBy = 10, .externalAttributes = 0x10};
    std::string path = dir.write("a.zip", ziptest::zipBytes({latin1, unix, other}));

    Result<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.error().text();
    const std::vector<ZipEntry>& entries = archive->entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "caf\xe9.txt");
    EXPECT_EQ(entries[0].madeBy, 0);
    EXPECT_EQ(entries[0].externalAttributes, 0x01U);
    EXPECT_EQ(entries[0].method, kStored);
    EXPECT_EQ(entries[1].name, "bin/java.exe");
    EXPECT_EQ(entries[1].madeBy, 3);
    EXPECT_EQ(entries[1].externalAttributes, 0100755U << 16);
    EXPECT_EQ(entries[1].method, kDeflated);
    EXPECT_EQ(entries[1].size, 1U);
    EXPECT_EQ(entries[1].crc32, ziptest::crcOf("y"));
    EXPECT_EQ(entries[2].name, "dir/");
    EXPECT_EQ(entries[2].madeBy, 10);
}

TEST(ZipArchive, OpeningFailsWithTheReadersReason) {
    TempDir dir;
    Result<ZipArchive> missing = ZipArchive::open(dir / "absent.zip");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().isNotExist()) << missing.error().text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The system's own reason follows the prefix and differs between platforms.
    EXPECT_EQ(missing.error().text().rfind("open " + (dir / "absent.zip") + ": ", 0), 0U);

    Result<ZipArchive> notZip = ZipArchive::open(dir.write("text.zip", "just some text"));
    ASSERT_FALSE(notZip);
    EXPECT_EQ(notZip.error().text(), "open " + (dir / "text.zip") + ": not a zip archive");
}

TEST(ZipEntryStream, GivesTheDataOfStoredAndDeflatedEntriesInAnyChunkSize) {
    TempDir dir;
    const std::string small = "hello";
    // The 17 extra bytes keep the size, 3145745, from being a multiple of 4096 or of 1 MiB, so the
    // last chunk is a partial one.
    const std::string large = sampleText(3 * 1024 * 1024 + 17);
    std::string path =
        dir.write("a.zip", ziptest::zipBytes({{.name = "s", .data = small, .method = kStored},
                                              {.name = "d", .data = small},
                                              {.name = "ls", .data = large, .method = kStored},
                                              {.name = "ld", .data = large},
                                              {.name = "empty-s", .method = kStored},
                                              {.name = "empty-d"},
                                              {.name = "z64", .data = large, .zip64 = true}}));
    // Checks the sample, not the reader: compressed to 512 KiB or less, it would no longer show
    // that a deflate stream can be read in many pieces.
    ASSERT_GT(ZipArchive::open(path)->entries()[3].compressedSize, 4 * 128 * 1024U);
    // Entry index and the data it must give. Entries 4 and 5 are the empty ones and have their own
    // loop below.
    const std::pair<std::size_t, const std::string*> expected[] = {
        {0, &small}, {1, &small}, {2, &large}, {3, &large}, {6, &large}};
    for (std::size_t chunk : {1U, 7U, 4096U, 1U << 20}) {
        for (const auto& [index, data] : expected) {
            // One byte at a time, a large entry would take more than three million reads, so
            // chunks of 1 and 7 bytes are tried on the small entries only.
            if (chunk < 4096 && data->size() > small.size()) {
                continue;
            }
            ReadOutcome got = readEntry(path, index, chunk);
            // The streamed part is evaluated only when the check fails, so an `error` without a
            // value is not dereferenced here.
            EXPECT_FALSE(got.error) << index << ": " << *got.error;
            EXPECT_TRUE(got.data == *data) << "entry " << index << ", chunk " << chunk;
        }
    }
    // With nothing to hand out, the end must come without an error and without a byte, also for
    // the deflated entry, whose compressed form is not empty.
    for (std::size_t index : {4U, 5U}) {
        ReadOutcome got = readEntry(path, index, 64);
        EXPECT_FALSE(got.error) << *got.error;
        EXPECT_EQ(got.data, "");
    }
}

// The entries' order matters: the cases below find them by index.
TEST(ZipEntryStream, ReportsDamagedDataAfterHandingOutWhatItHad) {
    TempDir dir;
    const std::string text = sampleText(200000);
    std::string deflated = ziptest::deflateRaw(text);
    ziptest::ArchiveWriter writer;
    // 0: wrong CRC-32; every byte still comes out first.
    writer.add({.name = "bad-crc", .data = text, .crc32 = 0x12345678});
    // Index 1: the same wrong checksum without compression, so that the check is tried on both
    // methods.
    writer.add({.name = "bad-crc-stored", .data = text, .method = kStored, .crc32 = 0x12345678});
    // 2, 3: the recorded size is wrong either way.
    writer.addRaw({.name = "short"}, deflated, text.size() + 1, ziptest::crcOf(text));
    // Index 3: the data is 200000 bytes and the size recorded for it 199999.
    writer.addRaw({.name = "long", .method = kStored}, text, text.size() - 1, ziptest::crcOf(text));
    // 4: the deflate stream stops before its last block.
    writer.addRaw({.name = "truncated"}, deflated.substr(0, deflated.size() / 2), text.size(),
                  ziptest::crcOf(text));
    // 5: not a deflate stream at all.
    writer.addRaw({.name = "garbage"}, std::string(1000, '\xff'), text.size(),
                  ziptest::crcOf(text));
    std::string path = dir.write("a.zip", writer.finish());

    struct Case {
        std::size_t index;
        const char* error;
        // 0 leaves the amount unchecked; it does not demand that nothing came out.
        std::size_t bytesOut;
    };
    // The counts rest on reads of 1000 bytes. Entry 3 records 199999 bytes: 199 reads give 199000,
    // and the next one would reach 200000, so it fails and 199000 bytes remain.
    const Case cases[] = {
        {0, "zip: checksum error in \"bad-crc\"", text.size()},
        {1, "zip: checksum error in \"bad-crc-stored\"", text.size()},
        {2, "zip: less data than recorded in \"short\"", text.size()},
        // The read that would pass the recorded size hands out nothing.
        {3, "zip: more data than recorded in \"long\"", text.size() / 1000 * 1000 - 1000},
        {4, "zip: unexpected end of compressed data in \"truncated\"", 0},
        {5, "zip: corrupt compressed data in \"garbage\"", 0},
    };
    for (const Case& c : cases) {
        ReadOutcome got = readEntry(path, c.index, 1000);
        ASSERT_TRUE(got.error) << c.index;
        EXPECT_EQ(*got.error, c.error);
        if (c.bytesOut > 0) {
            EXPECT_EQ(got.data.size(), c.bytesOut) << c.index;
            // Whatever came out before the error must be the true beginning of the data.
            EXPECT_TRUE(text.compare(0, got.data.size(), got.data) == 0) << c.index;
        }
    }
}

// The archive itself opens and lists such entries; the refusal comes from `openEntry`, before any
// read.
TEST(ZipEntryStream, RefusesMethodsOtherThanStoredAndDeflated) {
    TempDir dir;
    std::string path =
        dir.write("a.zip", ziptest::zipBytes({{.name = "bzip2.txt", .data = "data", .method = 12},
                                              {.name = "lzma.txt", .data = "data", .method = 14}}));
    Result<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive);
    for (std::size_t i = 0; i < 2; ++i) {
        Result<ZipEntryStream> stream = archive->openEntry(i);
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error().text(),
                  "zip: unsupported compression method in \"" + archive->entries()[i].name + "\"");
    }
}

// A local header that puts the data elsewhere than the directory allows for
// is found when the archive opens, before any entry is read.
TEST(ZipEntryStream, FailsAnEntryBehindADamagedLocalHeader) {
    TempDir dir;
    std::string bytes = ziptest::zipBytes({{.name = "a.txt", .data = "data", .method = kStored}});
    // A name length of 0xffff would put the data at offset 65565 or later, 30 bytes of fixed
    // header and 65535 of name, far behind the end of this small archive.
    bytes[26] = '\xff';  // the local header's name length
    bytes[27] = '\xff';
    const std::string path = dir.write("a.zip", bytes);
    ReadOutcome got = readEntry(path, 0, 64);
    ASSERT_TRUE(got.error);
    // The prefix with the path shows that the error comes from opening the archive, not from
    // opening or reading the entry.
    EXPECT_EQ(*got.error, "open " + path + ": data of \"a.txt\" runs into the central directory");
}

// A deflated entry of just over 4 GiB of zeros, made of one compressed MiB
// repeated: only a Zip64 archive can hold it, and every count above 32 bits
// must hold.
TEST(ZipEntryStream, ReadsAnEntryLargerThanFourGibibytes) {
    TempDir dir;
    const std::size_t mebibyte = std::size_t{1} << 20;
    // 4097 MiB are 4296015872 bytes. A count cut to 32 bits would come out as 1048576.
    const std::size_t pieces = 4097;
    const std::string zeros(mebibyte, '\0');
    // The `false` leaves the deflate stream unfinished, which is what lets copies of the piece
    // follow each other. The empty stream appended after the loop supplies the ending.
    const std::string piece = ziptest::deflateRaw(zeros, false);
    std::string compressed;
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        compressed += piece;
        // The checksum so far is passed in as the start value, which gives the checksum of all the
        // zeros without holding 4 GiB of them.
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(zeros.data()),
                              zeros.size());
    }
    compressed += ziptest::deflateRaw("");
    ziptest::ArchiveWriter writer;
    writer.addRaw({.name = "big", .zip64 = true}, compressed, pieces * mebibyte, crc);
    Result<ZipArchive> archive = ZipArchive::open(dir.write("big.zip", writer.finish()));
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(archive->entries()[0].size, pieces * mebibyte);

    Result<ZipEntryStream> stream = archive->openEntry(0);
    ASSERT_TRUE(stream) << stream.error().text();
    // The bytes are counted and dropped. A wrong one would still show, as a checksum error from
    // `read`.
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::uint64_t total = 0;
    for (;;) {
        Result<std::size_t> got = stream->read(buffer.data(), buffer.size());
        ASSERT_TRUE(got) << got.error().text();
        if (*got == 0) {
            break;
        }
        total += *got;
    }
    EXPECT_EQ(total, pieces * mebibyte);
}

// Where two entries share a name the later one counts, as it does on disk after an extraction.
TEST(Sha256OfEntry, DigestsTheLastEntryOfThatNameOrFails) {
    TempDir dir;
    std::string path = dir.write(
        "a.zip", ziptest::zipBytes({{.name = "bin/java.exe", .data = "first"},
                                    {.name = "bin/java.exe", .data = "second", .method = kStored},
                                    {.name = "bad", .data = "x", .crc32 = 1}}));
    Result<platform::Sha256> digest = sha256OfEntry(path, "bin/java.exe");
    ASSERT_TRUE(digest) << digest.error().text();
    EXPECT_EQ(*digest, platform::sha256Bytes("second"));

    // Names are compared with their case, on each platform alike.
    Result<platform::Sha256> absent = sha256OfEntry(path, "BIN/java.exe");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().text(), "no entry \"BIN/java.exe\" in " + path);
    // The recorded checksum is wrong, so the digest of the bytes must not be handed out.
    EXPECT_FALSE(sha256OfEntry(path, "bad"));
    EXPECT_FALSE(sha256OfEntry(dir / "absent.zip", "bin/java.exe"));
}

}  // namespace

}  // namespace velmora
