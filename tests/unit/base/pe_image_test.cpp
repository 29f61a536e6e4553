/*
 * Checks how the place of a signature is found in the bytes of a Windows executable and how the
 * signed data is taken out. Each test builds a small image in memory, may overwrite or cut some
 * header bytes, and passes it to peSignatureLayout. A layout that succeeds goes, with the same
 * image, to peSignedData, which looks into the certificate table. The first call judges where the
 * table lies and the second what it holds, so a damaged entry must pass the one and fail in the
 * other. Refusals are compared by their full text, which shows that the intended check fired and
 * not another one.
 */
#include "base/pe_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/pe_image_builder.h"

namespace velmora {

namespace {

using petest::putLe;

// Signing changes the checksum and the certificate table's directory entry, so both offsets must
// be found even where no table exists yet.
TEST(PeSignatureLayout, FindsTheFieldsSigningRewritesInAnUnsignedImage) {
    const std::string image = petest::smallPeImage();
    ASSERT_TRUE(isPeImage(image));
    Result<PeSignatureLayout> layout = peSignatureLayout(image);
    ASSERT_TRUE(layout) << layout.error().text();
    EXPECT_EQ(layout->checksumAt, petest::kChecksumAt);
    EXPECT_EQ(layout->securityEntryAt, petest::kSecurityEntryAt);
    EXPECT_FALSE(layout->isSigned());
}

TEST(PeSignatureLayout, FindsTheSignedDataOfASignedImage) {
    const std::string image =
        petest::withCertificateTable(petest::smallPeImage(), petest::certificateEntry("DER"));
    Result<PeSignatureLayout> layout = peSignatureLayout(image);
    ASSERT_TRUE(layout) << layout.error().text();
    EXPECT_TRUE(layout->isSigned());
    // The table is appended to the image, so its offset equals the size the image had before.
    EXPECT_EQ(layout->tableAt, petest::kImageSize);
    Result<std::string_view> der = peSignedData(image, *layout);
    ASSERT_TRUE(der) << der.error().text();
    // The payload is handed back as it stands and not parsed, which is why three letters can serve
    // as signature data.
    EXPECT_EQ(*der, "DER");
}

TEST(PeSignatureLayout, TellsOtherFilesFromWindowsExecutables) {
    EXPECT_FALSE(isPeImage(""));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the E
    // of ELF is one.
    EXPECT_FALSE(
        isPeImage("\x7f"
                  "ELF"));
    EXPECT_FALSE(isPeImage("M"));
    // Two letters are enough here although peSignatureLayout refuses the same two bytes with "no
    // PE header": isPeImage tells the file type and does not vouch for the headers.
    EXPECT_TRUE(isPeImage("MZ"));
}

// One way to spoil a sound image: `damage` edits it in place, and `error` is the message without
// the prefix that these refusals share.
struct HostileLayout {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
};

// Every offset and size a header holds may be anything: each must be refused
// before anything is read through it.
TEST(PeSignatureLayout, RefusesDamagedHeadersWithoutReadingPastTheFile) {
    // putLe takes an offset, a value and a width in bytes. The four bytes at 0x3C hold the offset
    // of the PE header. The two at kPeAt + 20 hold the optional header's size, after the 4-byte
    // signature and 16 bytes of the file header. The certificate table is directory number 4
    // counting from zero, so a count of four directories leaves it out, and so does a size of 112
    // + 4 * 8 = 144 bytes, which ends where its entry begins.
    const HostileLayout cases[] = {
        {"only MZ", [](std::string& i) { i.resize(2); }, "no PE header"},
        {"PE offset past the end", [](std::string& i) { putLe(i, 0x3C, 0xFFFFFFFF, 4); },
         "no PE header"},
        {"PE header cut short", [](std::string& i) { putLe(i, 0x3C, i.size() - 8, 4); },
         "no PE header"},
        {"no PE signature", [](std::string& i) { i[petest::kPeAt] = 'X'; }, "no PE header"},
        {"optional header past the end",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, 0xFFFF, 2); },
         "the optional header runs past the end of the file"},
        {"image cut in the optional header",
         [](std::string& i) { i.resize(petest::kOptionalAt + 8); },
         "the optional header runs past the end of the file"},
        {"unknown optional header", [](std::string& i) { putLe(i, petest::kOptionalAt, 0x107, 2); },
         "an optional header of unknown format"},
        {"four directories", [](std::string& i) { putLe(i, petest::kRvaCountAt, 4, 4); },
         "no certificate table entry in the optional header"},
        {"optional header too small for the entry",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, 112 + 4 * 8, 2); },
         "no certificate table entry in the optional header"},
        {"table past the end",
         [](std::string& i) {
             // The table starts 4 bytes before the end but claims 8, so its start is inside the
             // file and its end is not.
             putLe(i, petest::kSecurityEntryAt, i.size() - 4, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         "the certificate table lies outside the file"},
        {"table size wrapping around",
         [](std::string& i) {
             // 0x300 + 0xFFFFFFFF is 0x1000002FF. Added in 32 bits it would wrap to 0x2FF, below
             // the table's own start, and a plain comparison with the file size could let it
             // through.
             putLe(i, petest::kSecurityEntryAt, 0x300, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 0xFFFFFFFF, 4);
         },
         "the certificate table lies outside the file"},
        {"table over the headers",
         [](std::string& i) {
             // This range fits within the file's length, so a check of the end alone would accept
             // it; it must be refused because it covers the headers.
             putLe(i, petest::kSecurityEntryAt, 0, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 0x100, 4);
         },
         "the certificate table lies outside the file"},
    };
    for (const HostileLayout& c : cases) {
        // Each case starts from a fresh image, so one case's damage cannot hide or cause the
        // failure of the next.
        std::string image = petest::smallPeImage();
        c.damage(image);
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        // Must be an ASSERT: the next statement reads the error, which a successful result does
        // not have.
        ASSERT_FALSE(layout) << c.what;
        EXPECT_EQ(layout.error().text(), std::string("a damaged Windows executable: ") + c.error)
            << c.what;
    }
}

// Each bound the reader checks, with the header sitting exactly on it (taken)
// and one byte past it (refused): a check one byte off either way fails one
// of the two.
struct BoundCase {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;  // nullptr where the layout is taken
};

// A PE32 optional header in place of the PE32+ one: its directories start
// 16 bytes sooner, the directory count with them.
void makePe32(std::string& image) {
    // 0x10B is the magic number of PE32. Only the magic and the directory count are written, so a
    // case that needs another optional header size has to set it as well.
    putLe(image, petest::kOptionalAt, 0x10B, 2);
    // In PE32 the count sits at offset 92 and the directories follow at 96, against 108 and 112 in
    // PE32+.
    putLe(image, petest::kOptionalAt + 92, 16, 4);
}

// The directories before the certificate table and its own entry, five of 8 bytes each, end at 112
// + 40 = 152 in PE32+ and at 96 + 40 = 136 in PE32.
constexpr std::size_t kPe32PlusEntryEnd = 112 + 5 * 8;
constexpr std::size_t kPe32EntryEnd = 96 + 5 * 8;
// The entry is a 4-byte offset and a 4-byte size, so this is the first byte after it and the
// lowest place where a table is accepted.
constexpr std::size_t kFirstTableAt = petest::kSecurityEntryAt + 8;

TEST(PeSignatureLayout, TakesHeadersExactlyOnEachBoundAndRefusesOneBytePast) {
    // The header sizes come in pairs. A file cut to kOptionalAt + 240 holds the whole PE32+
    // optional header, 112 bytes and 16 directories of 8, and is taken; 239 is refused. A declared
    // size of 2 leaves room for the magic, so the complaint is about the missing entry, while a
    // size of 1 already fails as a header that does not fit. Both cuts near 0x3C give the same
    // message, since a complete offset that points past the end finds no header either.
    const BoundCase cases[] = {
        {"file ending in the PE offset", [](std::string& i) { i.resize(0x3C + 3); },
         "no PE header"},
        {"file ending with the PE offset", [](std::string& i) { i.resize(0x3C + 4); },
         "no PE header"},
        {"file ending with the PE header", [](std::string& i) { i.resize(petest::kOptionalAt); },
         "the optional header runs past the end of the file"},
        {"file ending in the PE header", [](std::string& i) { i.resize(petest::kOptionalAt - 1); },
         "no PE header"},
        {"file ending with the optional header",
         [](std::string& i) { i.resize(petest::kOptionalAt + 240); }, nullptr},
        {"file ending in the optional header",
         [](std::string& i) { i.resize(petest::kOptionalAt + 239); },
         "the optional header runs past the end of the file"},
        {"optional header of the magic alone",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, 2, 2); },
         "no certificate table entry in the optional header"},
        {"optional header shorter than its magic",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, 1, 2); },
         "the optional header runs past the end of the file"},
        {"optional header ending with the certificate table entry",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, kPe32PlusEntryEnd, 2); }, nullptr},
        {"optional header ending in the certificate table entry",
         [](std::string& i) { putLe(i, petest::kPeAt + 20, kPe32PlusEntryEnd - 1, 2); },
         "no certificate table entry in the optional header"},
        {"PE32 optional header ending with the certificate table entry",
         [](std::string& i) {
             makePe32(i);
             putLe(i, petest::kPeAt + 20, kPe32EntryEnd, 2);
         },
         nullptr},
        {"PE32 optional header ending in the certificate table entry",
         [](std::string& i) {
             makePe32(i);
             putLe(i, petest::kPeAt + 20, kPe32EntryEnd - 1, 2);
         },
         "no certificate table entry in the optional header"},
        {"five directories", [](std::string& i) { putLe(i, petest::kRvaCountAt, 5, 4); }, nullptr},
        {"table right after its entry",
         [](std::string& i) {
             // The lower bound is the end of the certificate entry and not the end of all headers,
             // so a table on top of the later directories is still taken.
             putLe(i, petest::kSecurityEntryAt, kFirstTableAt, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         nullptr},
        {"table over its entry's last byte",
         [](std::string& i) {
             // Starting one byte sooner puts the table over the last byte of the size field that
             // describes it.
             putLe(i, petest::kSecurityEntryAt, kFirstTableAt - 1, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         "the certificate table lies outside the file"},
        {"table ending with the file",
         [](std::string& i) {
             // Here size - 8 + 8 equals the file size, the largest end allowed; starting at size -
             // 7 ends one byte beyond.
             putLe(i, petest::kSecurityEntryAt, i.size() - 8, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         nullptr},
        {"table one byte past the file",
         [](std::string& i) {
             putLe(i, petest::kSecurityEntryAt, i.size() - 7, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         "the certificate table lies outside the file"},
    };
    for (const BoundCase& c : cases) {
        std::string image = petest::smallPeImage();
        c.damage(image);
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        if (c.error == nullptr) {
            // The message after << is evaluated only when the expectation fails, so error() is not
            // called on a layout that was taken.
            EXPECT_TRUE(layout) << c.what << ": " << layout.error().text();
            continue;
        }
        ASSERT_FALSE(layout) << c.what;
        EXPECT_EQ(layout.error().text(), std::string("a damaged Windows executable: ") + c.error)
            << c.what;
    }
}

// `table` holds the raw bytes of the whole certificate table, which lets a case give one too small
// to contain an entry.
struct HostileEntry {
    const char* what;
    std::string table;
    const char* error;
};

TEST(PeSignedData, RefusesCertificateEntriesThatHoldNoReadableSignature) {
    std::string longer = petest::certificateEntry("DER");
    // An entry starts with 8 bytes: a 4-byte length, a 2-byte revision and a 2-byte type. With
    // "DER" it is 8 + 3 = 11 bytes long, so a length of 12 reaches one byte past the table.
    putLe(longer, 0, 12, 4);
    std::string shorter = petest::certificateEntry("DER");
    // A length of 7 is less than the entry's own header; taking 8 from it without a check would
    // wrap around in unsigned arithmetic.
    putLe(shorter, 0, 7, 4);
    // The cases follow the reading of an entry: first the table must hold 8 bytes, then the length
    // must fit, then revision and type must fit a PKCS#7 signature. The last two cases change one
    // of these fields each and leave the length right.
    const HostileEntry cases[] = {
        {"table smaller than an entry", std::string(4, '\0'),
         "no signature in the certificate table"},
        {"table one byte smaller than an entry", std::string(7, '\0'),
         "no signature in the certificate table"},
        {"entry longer than the table", longer,
         "a certificate entry whose length does not fit its table"},
        {"entry shorter than its header", shorter,
         "a certificate entry whose length does not fit its table"},
        {"revision 1", petest::certificateEntry("DER", 0x0100),
         "a certificate entry that holds no PKCS#7 signature"},
        {"an X.509 certificate", petest::certificateEntry("DER", 0x0200, 1),
         "a certificate entry that holds no PKCS#7 signature"},
    };
    for (const HostileEntry& c : cases) {
        const std::string image = petest::withCertificateTable(petest::smallPeImage(), c.table);
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        // The layout must succeed for each of these tables, which proves that the refusal below
        // comes from reading the entry.
        ASSERT_TRUE(layout) << c.what << ": " << layout.error().text();
        Result<std::string_view> der = peSignedData(image, *layout);
        ASSERT_FALSE(der) << c.what;
        EXPECT_EQ(der.error().text(), std::string("a damaged Windows executable: ") + c.error)
            << c.what;
    }
}

// The entry's length may be the header's alone, and may fill its table to
// the last byte or leave some of it.
TEST(PeSignedData, TakesEntriesExactlyOnTheirBounds) {
    // An entry of 8 bytes gives empty data and still counts as success. In the last case the 11
    // bytes are followed by 5 zeros, making 16, a multiple of 8 as padding would. The result has
    // to end at the entry's length and not at the table's end, or the zeros would be returned as
    // signature data.
    const std::pair<std::string, std::string_view> cases[] = {
        {petest::certificateEntry(""), ""},
        {petest::certificateEntry("DER"), "DER"},
        {petest::certificateEntry("DER") + std::string(5, '\0'), "DER"},
    };
    for (const auto& [table, der] : cases) {
        const std::string image = petest::withCertificateTable(petest::smallPeImage(), table);
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        ASSERT_TRUE(layout) << layout.error().text();
        Result<std::string_view> found = peSignedData(image, *layout);
        ASSERT_TRUE(found) << table.size() << ": " << found.error().text();
        EXPECT_EQ(*found, der);
    }
}

}  // namespace

}  // namespace velmora
