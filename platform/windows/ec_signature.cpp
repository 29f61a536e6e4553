// Windows backend: ECDSA P-256 from the system's BCrypt provider, loaded at
// run time from the system directory as the digests' is (see digest.cpp).

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

namespace {

// Makes P-256 key pairs, signs SHA-256 digests and checks signatures through functions looked up
// in bcrypt.dll on first use. Each of the three public functions builds its own short-lived EcKey,
// which opens the provider, takes a single key by import or generation, and releases both on every
// way out. Keys cross into BCrypt as flat blobs that keyBlob lays out and generateEcKey takes
// apart again. The function table is the only shared state, and it is not changed once filled.
constexpr ULONG kCoordinate = 32;

// The BCrypt functions that the keys and signatures need; empty members
// where bcrypt.dll cannot be loaded, which fails every use.
struct EcBCrypt {
    decltype(&::BCryptOpenAlgorithmProvider) openAlgorithmProvider = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithmProvider = nullptr;
    decltype(&::BCryptImportKeyPair) importKeyPair = nullptr;
    decltype(&::BCryptGenerateKeyPair) generateKeyPair = nullptr;
    decltype(&::BCryptFinalizeKeyPair) finalizeKeyPair = nullptr;
    decltype(&::BCryptExportKey) exportKey = nullptr;
    decltype(&::BCryptDestroyKey) destroyKey = nullptr;
    decltype(&::BCryptSignHash) signHash = nullptr;
    decltype(&::BCryptVerifySignature) verifySignature = nullptr;

    // One missing function makes the whole table unusable, so code past this check may call any
    // member without testing it.
    bool complete() const {
        return openAlgorithmProvider && closeAlgorithmProvider && importKeyPair &&
               generateKeyPair && finalizeKeyPair && exportKey && destroyKey && signHash &&
               verifySignature;
    }
};

// A name the module does not export leaves `into` null, which complete() then reports.
template <class Function>
void resolve(HMODULE module, const char* name, Function& into) {
    // Through the generic function pointer type, which any other converts to.
    into = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

EcBCrypt loadEcBCrypt() {
    EcBCrypt api;
    // The search flag limits the lookup to the system directory. The module is not freed, because
    // the pointers taken from it stay in use until the process ends.
    HMODULE module = ::LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return api;
    }
    resolve(module, "BCryptOpenAlgorithmProvider", api.openAlgorithmProvider);
    resolve(module, "BCryptCloseAlgorithmProvider", api.closeAlgorithmProvider);
    resolve(module, "BCryptImportKeyPair", api.importKeyPair);
    resolve(module, "BCryptGenerateKeyPair", api.generateKeyPair);
    resolve(module, "BCryptFinalizeKeyPair", api.finalizeKeyPair);
    resolve(module, "BCryptExportKey", api.exportKey);
    resolve(module, "BCryptDestroyKey", api.destroyKey);
    resolve(module, "BCryptSignHash", api.signHash);
    resolve(module, "BCryptVerifySignature", api.verifySignature);
    return api;
}

const EcBCrypt& bcrypt() {
    // A static local is initialised once, even when several threads arrive together. A failed load
    // is kept as well and is not tried again.
    static const EcBCrypt api = loadEcBCrypt();
    return api;
}

// The provider of P-256 ECDSA and one key of it, released when it goes.
class EcKey {
  public:
    // A constructor has no result to return, so failure shows as a null algorithm_, which import()
    // and generate() test before they call BCrypt.
    EcKey() {
        if (bcrypt().complete() && !BCRYPT_SUCCESS(bcrypt().openAlgorithmProvider(
                                       &algorithm_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
            algorithm_ = nullptr;
        }
    }
    EcKey(const EcKey&) = delete;
    EcKey& operator=(const EcKey&) = delete;
    ~EcKey() {
        // The key goes before the provider it was made from. A non-null handle also proves that
        // the table was complete, so the function pointers need no test here.
        if (key_ != nullptr) {
            bcrypt().destroyKey(key_);
        }
        if (algorithm_ != nullptr) {
            bcrypt().closeAlgorithmProvider(algorithm_, 0);
        }
    }

    // The blob: BCRYPT_ECCKEY_BLOB, then X and Y, then the secret for a
    // private key. BCrypt refuses a point that is not on the curve.
    bool import(const wchar_t* type, std::vector<UCHAR>& blob) {
        // Call either import() or generate(), and only once per object: a second call would
        // overwrite key_ without destroying the first key.
        return algorithm_ != nullptr &&
               BCRYPT_SUCCESS(bcrypt().importKeyPair(algorithm_, nullptr, type, &key_, blob.data(),
                                                     static_cast<ULONG>(blob.size()), 0));
    }

    // A generated key cannot be used until it is finalized. If finalizing fails, key_ is already
    // set and the destructor still destroys it.
    bool generate() {
        return algorithm_ != nullptr &&
               BCRYPT_SUCCESS(bcrypt().generateKeyPair(algorithm_, &key_, 256, 0)) &&
               BCRYPT_SUCCESS(bcrypt().finalizeKeyPair(key_, 0));
    }

    BCRYPT_KEY_HANDLE handle() const { return key_; }

  private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

// A null `secret` gives a public blob. `magic` has to match that choice, since it tells BCrypt
// which kind of key follows.
std::vector<UCHAR> keyBlob(ULONG magic, const EcPublicKey& publicKey,
                           const std::array<std::uint8_t, 32>* secret) {
    const BCRYPT_ECCKEY_BLOB header{magic, kCoordinate};
    // The header is two ULONGs, 8 bytes. With 64 bytes of X and Y that makes 72 for a public key,
    // and 104 with the 32-byte secret.
    std::vector<UCHAR> blob(sizeof header + publicKey.size() +
                            (secret != nullptr ? secret->size() : 0));
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, publicKey.data(), publicKey.size());
    if (secret != nullptr) {
        std::memcpy(blob.data() + sizeof header + publicKey.size(), secret->data(), secret->size());
    }
    return blob;
}

void wipe(std::vector<UCHAR>& blob) {
    wipeMemory(blob.data(), blob.size());
}

}  // namespace

Result<EcPrivateKey> generateEcKey() {
    const Error failed("cannot make a P-256 key pair with the system's BCrypt provider");
    EcKey key;
    // Room for the header, X, Y and the secret: 8 + 3 * 32 = 104 bytes.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + std::size_t{3} * kCoordinate);
    ULONG size = 0;
    // The short circuit keeps exportKey from running without a key. The size must match exactly,
    // because the copies below rely on fixed offsets.
    if (!key.generate() ||
        !BCRYPT_SUCCESS(bcrypt().exportKey(key.handle(), nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                           blob.data(), static_cast<ULONG>(blob.size()), &size,
                                           0)) ||
        size != blob.size()) {
        // A failed export may already have written part of the secret.
        wipe(blob);
        return failed;
    }
    EcPrivateKey made;
    // X and Y start at byte 8, and the secret follows directly after them.
    auto at = blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB);
    std::copy_n(at, made.publicKey.size(), made.publicKey.begin());
    std::copy_n(at + made.publicKey.size(), made.secret.size(), made.secret.begin());
    wipe(blob);
    return made;
}

Result<EcSignature> signDigest(const EcPrivateKey& key, const Sha256& digest) {
    EcKey signer;
    std::vector<UCHAR> blob = keyBlob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, key.publicKey, &key.secret);
    bool imported = signer.import(BCRYPT_ECCPRIVATE_BLOB, blob);
    // Wiped before the result is looked at, so the copy of the secret is gone whether or not the
    // import worked.
    wipe(blob);
    EcSignature signature{};
    ULONG size = 0;
    // The null argument means no padding, which ECDSA does not use. BCrypt writes the signature as
    // plain r and s, 32 bytes each, not as DER.
    if (!imported ||
        !BCRYPT_SUCCESS(bcrypt().signHash(signer.handle(), nullptr,
                                          const_cast<PUCHAR>(digest.data()),
                                          static_cast<ULONG>(digest.size()), signature.data(),
                                          static_cast<ULONG>(signature.size()), &size, 0)) ||
        size != signature.size()) {
        return Error("cannot sign with the private key: it is no P-256 key pair");
    }
    return signature;
}

// False covers every failure alike: a wrong signature, a key that BCrypt refuses, or a provider
// that cannot be loaded.
bool signatureHolds(const EcPublicKey& key, const Sha256& digest, const EcSignature& signature) {
    EcKey verifier;
    std::vector<UCHAR> blob = keyBlob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, key, nullptr);
    return verifier.import(BCRYPT_ECCPUBLIC_BLOB, blob) &&
           BCRYPT_SUCCESS(bcrypt().verifySignature(
               verifier.handle(), nullptr, const_cast<PUCHAR>(digest.data()),
               static_cast<ULONG>(digest.size()), const_cast<PUCHAR>(signature.data()),
               static_cast<ULONG>(signature.size()), 0));
}

}  // namespace velmora::platform
