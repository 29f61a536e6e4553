#include "base/pe_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/pe_image_builder.h"

namespace velmora {

namespace {

using petest::putLe;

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
    EXPECT_EQ(layout->tableAt, petest::kImageSize);
    Result<std::string_view> der = peSignedData(image, *layout);
    ASSERT_TRUE(der) << der.error().text();
    EXPECT_EQ(*der, "DER");
}

TEST(PeSignatureLayout, TellsOtherFilesFromWindowsExecutables) {
    EXPECT_FALSE(isPeImage(""));
    EXPECT_FALSE(
        isPeImage("\x7f"
                  "ELF"));
    EXPECT_FALSE(isPeImage("M"));
    EXPECT_TRUE(isPeImage("MZ"));
}

struct HostileLayout {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
};

// Every offset and size a header holds may be anything: each must be refused
// before anything is read through it.
TEST(PeSignatureLayout, RefusesDamagedHeadersWithoutReadingPastTheFile) {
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
             putLe(i, petest::kSecurityEntryAt, i.size() - 4, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 8, 4);
         },
         "the certificate table lies outside the file"},
        {"table size wrapping around",
         [](std::string& i) {
             putLe(i, petest::kSecurityEntryAt, 0x300, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 0xFFFFFFFF, 4);
         },
         "the certificate table lies outside the file"},
        {"table over the headers",
         [](std::string& i) {
             putLe(i, petest::kSecurityEntryAt, 0, 4);
             putLe(i, petest::kSecurityEntryAt + 4, 0x100, 4);
         },
         "the certificate table lies outside the file"},
    };
    for (const HostileLayout& c : cases) {
        std::string image = petest::smallPeImage();
        c.damage(image);
        Result<PeSignatureLayout> layout = peSignatureLayout(image);
        ASSERT_FALSE(layout) << c.what;
        EXPECT_EQ(layout.error().text(), std::string("a damaged Windows executable: ") + c.error)
            << c.what;
    }
}

struct HostileEntry {
    const char* what;
    std::string table;
    const char* error;
};

TEST(PeSignedData, RefusesCertificateEntriesThatHoldNoReadableSignature) {
    std::string longer = petest::certificateEntry("DER");
    putLe(longer, 0, 12, 4);
    std::string shorter = petest::certificateEntry("DER");
    putLe(shorter, 0, 7, 4);
    const HostileEntry cases[] = {
        {"table smaller than an entry", std::string(4, '\0'),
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
        ASSERT_TRUE(layout) << c.what << ": " << layout.error().text();
        Result<std::string_view> der = peSignedData(image, *layout);
        ASSERT_FALSE(der) << c.what;
        EXPECT_EQ(der.error().text(), std::string("a damaged Windows executable: ") + c.error)
            << c.what;
    }
}

}  // namespace

}  // namespace velmora
