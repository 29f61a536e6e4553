#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// Signing keys in the files other tools read as well: a private key as PEM
// PKCS#8 ("PRIVATE KEY"), a public key as PEM SubjectPublicKeyInfo ("PUBLIC
// KEY"), both of ECDSA on the curve P-256 (prime256v1), as openssl writes
// them too.
std::string privateKeyFileText(const platform::EcPrivateKey& key);
std::string publicKeyFileText(const platform::EcPublicKey& key);

// The private key in `path`, which must carry its public key beside it (as
// this tool and openssl write it) and belong to it.
Result<platform::EcPrivateKey> readPrivateKeyFile(const std::string& path);
Result<platform::EcPublicKey> readPublicKeyFile(const std::string& path);

}  // namespace velmora
