// The signature entry, the manifest it signs and the release number, read
// from hostile bytes: every malformed form is refused without a crash, and
// nothing but the exact form passes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "release/manifest.h"
#include "release/release_number.h"
#include "release/signature_record.h"

namespace velmora {

namespace {

Manifest sampleManifest() {
    return {Release{1, 2, 3},
            {{"bin/velmora.exe", 3, 0100755U << 16, 5, platform::sha256Bytes("start")},
             {"docs/", 3, (040755U << 16) | 0x10, 0, platform::sha256Bytes("")}}};
}

TEST(ReleaseNumber, ReadsOnlyTheOneSpellingOfEachRelease) {
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{"1.2.3", true},
                                           {"0.0.0", true},
                                           {"4294967295.0.10", true},
                                           {"4294967296.0.0", false},
                                           {"01.2.3", false},
                                           {"1.2", false},
                                           {"1.2.3.4", false},
                                           {"1.2.", false},
                                           {".1.2", false},
                                           {"1.2.3\n", false},
                                           {" 1.2.3", false},
                                           {"+1.2.3", false},
                                           {"1.-2.3", false},
                                           {"", false}}) {
        EXPECT_EQ(parseRelease(c.text).has_value(), c.valid) << c.text;
    }
    EXPECT_EQ(parseRelease("4294967295.0.10")->text(), "4294967295.0.10");
    EXPECT_LT(*parseRelease("1.9.9"), *parseRelease("1.10.0"));
    EXPECT_LT(*parseRelease("1.10.0"), *parseRelease("2.0.0"));
}

TEST(Manifest, RoundTripsAndRefusesEveryCutAndAnyByteMore) {
    const std::string bytes = encodeManifest(sampleManifest());
    Result<Manifest> read = parseManifest(bytes);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->release, sampleManifest().release);
    EXPECT_EQ(read->entries, sampleManifest().entries);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(parseManifest(bytes.substr(0, size)).ok()) << "cut at " << size;
    }
    EXPECT_FALSE(parseManifest(bytes + '\0').ok());
}

TEST(Manifest, RefusesWrongLengthsCountsAndNames) {
    const std::string good = encodeManifest(sampleManifest());
    const std::size_t countAt = std::string_view("velmora package manifest 1\n").size() + 12;
    const std::size_t nameLengthAt = countAt + 4;
    auto with = [&good](std::size_t at, std::string_view bytes) {
        std::string changed = good;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    Manifest twice = sampleManifest();
    twice.entries[1].name = twice.entries[0].name;
    Manifest unnamed = sampleManifest();
    unnamed.entries[0].name.clear();
    for (const std::string& hostile : {
             with(0, "VELMORA"),                            // another form's header
             with(countAt, std::string("\0\0\0\3", 4)),     // one entry more than it holds
             with(countAt, std::string("\0\0\0\1", 4)),     // one fewer: bytes left over
             with(countAt, "\xff\xff\xff\xff"),             // a count beyond any package
             with(nameLengthAt, "\xff\xff"),                // a name running past the end
             with(nameLengthAt, std::string("\0\x0e", 2)),  // a name one byte short
             encodeManifest(twice),                         // one name twice
             encodeManifest(unnamed),                       // an empty name
         }) {
        EXPECT_FALSE(parseManifest(hostile).ok());
    }
}

TEST(SignatureRecord, SplitsOnlyTheExactFormAndKeepsTheManifestUnread) {
    SignatureRecord record{platform::sha256Bytes("key"), {}, "not even a manifest"};
    record.signature.fill(7);
    const std::string bytes = encodeSignatureRecord(record);
    Result<SignatureRecord> read = decodeSignatureRecord(bytes);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->keyId, record.keyId);
    EXPECT_EQ(read->signature, record.signature);
    EXPECT_EQ(read->manifest, record.manifest);
    const std::size_t fixed = bytes.size() - record.manifest.size();
    for (std::size_t size : {std::size_t{0}, std::size_t{10}, fixed - 1, fixed}) {
        Result<SignatureRecord> cut = decodeSignatureRecord(bytes.substr(0, size));
        ASSERT_FALSE(cut.ok()) << size;
        EXPECT_EQ(cut.error().text(), "the package's signature is damaged");
    }
    std::string other = bytes;
    other[26] = '2';
    EXPECT_FALSE(decodeSignatureRecord(other).ok());
}

}  // namespace

}  // namespace velmora
