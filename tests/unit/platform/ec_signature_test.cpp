// ECDSA P-256 through the target's own library (BCrypt under Wine,
// libcrypto on the host): what one key signs holds for it alone, over that
// digest alone, and a key that is no point of the curve verifies nothing.

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace velmora {

namespace {

TEST(EcSignature, HoldsForItsKeyAndDigestOnly) {
    Result<platform::EcPrivateKey> key = platform::generateEcKey();
    Result<platform::EcPrivateKey> other = platform::generateEcKey();
    ASSERT_TRUE(key.ok() && other.ok());
    const platform::Sha256 digest = platform::sha256Bytes("manifest");
    Result<platform::EcSignature> signature = platform::signDigest(*key, digest);
    ASSERT_TRUE(signature.ok()) << signature.error().text();

    EXPECT_TRUE(platform::signatureHolds(key->publicKey, digest, *signature));
    EXPECT_FALSE(platform::signatureHolds(other->publicKey, digest, *signature));
    EXPECT_FALSE(
        platform::signatureHolds(key->publicKey, platform::sha256Bytes("other"), *signature));
    for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
        platform::EcSignature changed = *signature;
        changed[at] ^= 0x80;
        EXPECT_FALSE(platform::signatureHolds(key->publicKey, digest, changed)) << at;
    }
}

TEST(EcSignature, AKeyOffTheCurveOrANullSignatureVerifiesNothing) {
    Result<platform::EcPrivateKey> key = platform::generateEcKey();
    ASSERT_TRUE(key.ok());
    const platform::Sha256 digest = platform::sha256Bytes("manifest");
    Result<platform::EcSignature> signature = platform::signDigest(*key, digest);
    ASSERT_TRUE(signature.ok());
    platform::EcPublicKey offCurve = key->publicKey;
    offCurve[63] ^= 0x01;
    EXPECT_FALSE(platform::signatureHolds(offCurve, digest, *signature));
    EXPECT_FALSE(platform::signatureHolds(platform::EcPublicKey{}, digest, *signature));
    EXPECT_FALSE(platform::signatureHolds(key->publicKey, digest, platform::EcSignature{}));

    // libcrypto refuses such a pair outright; Wine's BCrypt signs with the
    // secret alone. Either way nothing it makes holds for the key it names.
    platform::EcPrivateKey mismatched = *key;
    mismatched.publicKey = offCurve;
    Result<platform::EcSignature> byMismatched = platform::signDigest(mismatched, digest);
    EXPECT_TRUE(!byMismatched.ok() ||
                !platform::signatureHolds(mismatched.publicKey, digest, *byMismatched));
}

}  // namespace

}  // namespace velmora
