#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The entry of a version package that carries its signature. No
// installation has a file of that name: the launcher never extracts it.
inline constexpr std::string_view kSignatureEntryName = "version-package.sig";

// The signature entry's bytes: the form's name, the digest of the signer's
// public key (which tells "another key" from "changed" before anything is
// verified), the signature, and the manifest it signs, kept as bytes until
// the signature holds.
struct SignatureRecord {
    platform::Sha256 keyId{};
    platform::EcSignature signature{};
    std::string manifest;
};

// The largest signature entry read: a manifest of the most entries a
// package may hold, with long names.
inline constexpr std::size_t kLargestSignatureEntry = 64U << 20;

// What names a public key in a record.
platform::Sha256 keyIdOf(const platform::EcPublicKey& key);

// A key id as the tool prints it: lower-case hexadecimal.
std::string keyIdText(const platform::Sha256& keyId);

std::string encodeSignatureRecord(const SignatureRecord& record);

// The record's three parts, separated by their fixed lengths only: nothing of
// the manifest is read here.
Result<SignatureRecord> decodeSignatureRecord(std::string_view bytes);

}  // namespace velmora
