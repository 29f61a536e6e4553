/*
 * Checks the block that carries a starter's packaging: a password and three digests.
 * encodePackagingBlock builds it from a Packaging and a salt, decodePackagingBlock gives back the
 * digests, and unsealPassword gives back the password separately. The tests cover the way there
 * and back, the marker at the front, the refusal of empty or altered blocks, and the rule for
 * passwords.
 */
#include "release/packaging/block.h"
#include "release/packaging/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora {

namespace {

// Exactly 50 characters long, and with "+", "=" and "_" among them, so it also shows that the rule
// accepts these signs.
const std::string kPassword = "Zq7+F=_r8Bj3lLf4Xa0Vl6Sj8Gs6Gw7Ty9Kp5Nf8Ew5Ce9Uf1P";

Packaging samplePackaging() {
    Packaging p;
    p.password = kPassword;
    p.applicationArchive = platform::sha256Bytes("application");
    p.runtimeArchive = platform::sha256Bytes("runtime");
    p.javaExecutable = platform::sha256Bytes("java");
    return p;
}

TEST(PackagingBlock, RoundTrips) {
    PackagingBlock block = encodePackagingBlock(samplePackaging(), PackagingSalt{1, 2, 3});
    Result<PackagedDigests> decoded = decodePackagingBlock(block.data());
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    // unsealPassword gets only a pointer, so the buffer must already have the full password
    // length.
    std::string password(kPasswordLength, '\0');
    unsealPassword(block.data(), password.data());
    EXPECT_EQ(password, kPassword);
    EXPECT_EQ(decoded->applicationArchive, samplePackaging().applicationArchive);
    EXPECT_EQ(decoded->runtimeArchive, samplePackaging().runtimeArchive);
    EXPECT_EQ(decoded->javaExecutable, samplePackaging().javaExecutable);
}

TEST(PackagingBlock, BeginsWithTheMarkerAndHidesThePassword) {
    PackagingBlock block = encodePackagingBlock(samplePackaging(), PackagingSalt{9});
    PackagingMarker marker = packagingMarker();
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), block.begin()));
    std::string bytes(block.begin(), block.end());
    // Two stretches of eight characters, from positions 0 and 20, are searched for, so a password
    // left partly readable would be noticed too.
    EXPECT_EQ(bytes.find(kPassword.substr(0, 8)), std::string::npos);
    EXPECT_EQ(bytes.find(kPassword.substr(20, 8)), std::string::npos);
}

TEST(PackagingBlock, UnpackagedAndDamagedBlocksAreRefused) {
    // A zeroed block counts as not packaged and gets a text of its own, while a filled block with
    // a single bit changed counts as damaged.
    PackagingBlock empty{};
    Result<PackagedDigests> unpackaged = decodePackagingBlock(empty.data());
    ASSERT_FALSE(unpackaged.ok());
    EXPECT_EQ(unpackaged.error().text(), "this starter is not packaged for an application archive");

    PackagingBlock block = encodePackagingBlock(samplePackaging(), PackagingSalt{});
    block[100] ^= 1;
    Result<PackagedDigests> damaged = decodePackagingBlock(block.data());
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().text(), "the starter's packaging is damaged");
}

TEST(PackagingBlock, PasswordRule) {
    // The length is counted in bytes. The case with 48 letters and a two-byte character comes to
    // 50, so it is refused for its characters and not for its length, as are the three cases with
    // a sign after 49 letters.
    const std::pair<std::string, bool> cases[] = {
        {kPassword, true},
        {kPassword.substr(1), false},
        {kPassword + "A", false},
        {std::string(50, 'a'), true},
        {std::string(49, 'a') + "-", false},
        {std::string(49, 'a') + " ", false},
        {std::string(49, 'a') + "/", false},
        {std::string(48, 'a') + "\xc3\xa9", false},
        {"", false},
    };
    for (const auto& [password, valid] : cases) {
        EXPECT_EQ(isValidPassword(password), valid) << password;
    }
}

}  // namespace

}  // namespace velmora
