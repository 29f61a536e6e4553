#include "release/signature_record.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::string_view kHeader = "velmora package signature 1\n";
constexpr std::size_t kKeyIdAt = kHeader.size();
constexpr std::size_t kSignatureAt = kKeyIdAt + 32;
constexpr std::size_t kManifestAt = kSignatureAt + 64;

}  // namespace

platform::Sha256 keyIdOf(const platform::EcPublicKey& key) {
    return platform::sha256Bytes(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::string keyIdText(const platform::Sha256& keyId) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : keyId) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string encodeSignatureRecord(const SignatureRecord& record) {
    std::string out(kHeader);
    out.append(record.keyId.begin(), record.keyId.end());
    out.append(record.signature.begin(), record.signature.end());
    return out + record.manifest;
}

Result<SignatureRecord> decodeSignatureRecord(std::string_view bytes) {
    if (bytes.size() <= kManifestAt || bytes.substr(0, kHeader.size()) != kHeader) {
        return Error("the package's signature is damaged");
    }
    SignatureRecord record;
    std::copy_n(bytes.begin() + kKeyIdAt, record.keyId.size(), record.keyId.begin());
    std::copy_n(bytes.begin() + kSignatureAt, record.signature.size(), record.signature.begin());
    record.manifest = std::string(bytes.substr(kManifestAt));
    return record;
}

}  // namespace velmora
