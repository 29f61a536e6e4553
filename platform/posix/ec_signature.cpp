// POSIX stand-in backend: ECDSA P-256 from libcrypto.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "platform/platform.h"

namespace velmora::platform {

namespace {

// Bytes in one P-256 number: 256 bits / 8 = 32. X, Y, the secret, r and s each take this width, so
// the second of a pair starts at offset 32.
constexpr std::size_t kCoordinate = 32;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Number = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;
using Signature = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;
using ParamsBuilder = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;
using Params = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;

// The point in the form libcrypto reads: 0x04, then X and Y.
std::array<unsigned char, 65> uncompressedPoint(const EcPublicKey& key) {
    std::array<unsigned char, 65> point{};
    point[0] = 4;
    // One prefix byte and the 64 bytes of X and Y fill the 65 bytes.
    std::copy(key.begin(), key.end(), point.begin() + 1);
    return point;
}

// Builds a key of `selection` from the parameters; libcrypto refuses a point
// that is not on the curve.
Key keyFrom(OSSL_PARAM_BLD* builder, int selection) {
    Key key(nullptr, &EVP_PKEY_free);
    Params params(OSSL_PARAM_BLD_to_param(builder), &OSSL_PARAM_free);
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), &EVP_PKEY_CTX_free);
    // Receives a bare pointer that the caller must free, so it goes into key at once. If any step
    // fails, key stays null, and that is the one sign of failure callers get.
    EVP_PKEY* made = nullptr;
    if (params && context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
        EVP_PKEY_fromdata(context.get(), &made, selection, params.get()) == 1) {
        key.reset(made);
    }
    return key;
}

// A null secret gives a public key, enough to verify with; otherwise the result is a key pair for
// signing. Null comes back on failure.
Key libcryptoKey(const EcPublicKey& publicKey, const std::array<std::uint8_t, 32>* secret) {
    std::array<unsigned char, 65> point = uncompressedPoint(publicKey);
    ParamsBuilder builder(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
    // The builder keeps pointers to the point and to this number, not copies, until keyFrom turns
    // it into parameters. Both must therefore outlive that call. The secret is held in libcrypto's
    // secure allocation and cleared when freed.
    Number number(secret == nullptr ? nullptr : BN_secure_new(), &BN_clear_free);
    if (!builder ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1",
                                        0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                         point.size()) != 1) {
        return {nullptr, &EVP_PKEY_free};
    }
    if (secret == nullptr) {
        return keyFrom(builder.get(), EVP_PKEY_PUBLIC_KEY);
    }
    if (!number || BN_bin2bn(secret->data(), kCoordinate, number.get()) == nullptr ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, number.get()) != 1) {
        return {nullptr, &EVP_PKEY_free};
    }
    return keyFrom(builder.get(), EVP_PKEY_KEYPAIR);
}

// Writes the named number as exactly 32 big-endian bytes, padded with zeros on the left: the value
// 5 becomes 31 zero bytes and then 05. Without the padding a small number would shift the bytes of
// a fixed-width field. Returns false if the number is missing or does not fit.
bool numberInto(const EVP_PKEY* key, const char* name, std::uint8_t* out) {
    BIGNUM* found = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &found) != 1) {
        return false;
    }
    Number number(found, &BN_clear_free);
    return BN_bn2binpad(number.get(), out, kCoordinate) == static_cast<int>(kCoordinate);
}

// libcrypto speaks DER; the system's form is r and s side by side.
std::string derOf(const EcSignature& signature) {
    Signature sig(ECDSA_SIG_new(), &ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(signature.data(), kCoordinate, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + kCoordinate, kCoordinate, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On the failing path they
    // are still ours and are freed here, where BN_free accepts null; after success the signature
    // frees them.
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    unsigned char* der = nullptr;
    // With a null der, libcrypto allocates the buffer itself, so it is copied out and given back
    // with OPENSSL_free. An empty string tells signatureHolds that the conversion failed.
    int size = i2d_ECDSA_SIG(sig.get(), &der);
    if (size <= 0) {
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace

Result<EcPrivateKey> generateEcKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    EcPrivateKey made;
    // Private and public parts are copied out at fixed width, X before Y, and the libcrypto key is
    // freed on return.
    if (!key || !numberInto(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, made.secret.data()) ||
        !numberInto(key.get(), OSSL_PKEY_PARAM_EC_PUB_X, made.publicKey.data()) ||
        !numberInto(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y, made.publicKey.data() + kCoordinate)) {
        return Error("cannot make a P-256 key pair");
    }
    return made;
}

// Signs the digest as given, without hashing it again. The key pair is rebuilt from its raw bytes,
// signed with, and the DER result is unpacked into r and s side by side.
Result<EcSignature> signDigest(const EcPrivateKey& key, const Sha256& digest) {
    const Error failed("cannot sign with the private key: it is no P-256 key pair");
    Key signer = libcryptoKey(key.publicKey, &key.secret);
    KeyContext context(signer ? EVP_PKEY_CTX_new(signer.get(), nullptr) : nullptr,
                       &EVP_PKEY_CTX_free);
    // Room for the longest P-256 signature in DER: each number takes at most 2 header bytes, a
    // leading zero and 32 bytes, so 35, and two of them with a 2-byte outer header make 72. On
    // input size is the room available; on return it is the length written.
    unsigned char der[80];
    std::size_t size = sizeof der;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), der, &size, digest.data(), digest.size()) != 1) {
        return failed;
    }
    // d2i_ECDSA_SIG moves the pointer it is given past what it read, so it gets a separate one.
    const unsigned char* at = der;
    Signature sig(d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(size)), &ECDSA_SIG_free);
    EcSignature signature{};
    if (!sig ||
        BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), signature.data(), kCoordinate) !=
            static_cast<int>(kCoordinate) ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), signature.data() + kCoordinate, kCoordinate) !=
            static_cast<int>(kCoordinate)) {
        return failed;
    }
    return signature;
}

// A key that cannot be built, a signature that cannot be converted and a plain mismatch all give
// false; the caller cannot tell them apart.
bool signatureHolds(const EcPublicKey& key, const Sha256& digest, const EcSignature& signature) {
    Key verifier = libcryptoKey(key, nullptr);
    std::string der = derOf(signature);
    KeyContext context(verifier ? EVP_PKEY_CTX_new(verifier.get(), nullptr) : nullptr,
                       &EVP_PKEY_CTX_free);
    // EVP_PKEY_verify returns 0 for a mismatch and may return a negative value for other errors,
    // so only a comparison with 1 means the signature holds.
    return context && !der.empty() && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(der.data()),
                           der.size(), digest.data(), digest.size()) == 1;
}

}  // namespace velmora::platform
