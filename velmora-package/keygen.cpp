// keygen: the vendor's signing key pair, made once. The private key goes into
// a file only its owner can read and is never printed; the public key is
// what --update-key writes into a starter.

#include "base/path.h"
#include "platform/platform.h"
#include "release/signature_record.h"
#include "velmora-package/arguments.h"
#include "velmora-package/commands.h"
#include "velmora-package/key_files.h"
#include "velmora-package/replace_file.h"

namespace velmora {

namespace {

constexpr unsigned kPublicKeyPerm = 0644;

// A key is never replaced: the one lost would leave every installation that
// trusts it unable to take another package.
Status refuseExisting(const std::string& path) {
    if (platform::statPath(path)) {
        return Error(path + " exists already: keygen never replaces a key");
    }
    return {};
}

Result<platform::Sha256> keygen(const Arguments& args) {
    const std::string& privatePath = args.value("--private-key");
    const std::string& publicPath = args.value("--public-key");
    if (cleanPath(privatePath) == cleanPath(publicPath)) {
        return Error("--private-key and --public-key name one file");
    }
    for (const std::string* path : {&privatePath, &publicPath}) {
        if (Status refused = refuseExisting(*path); !refused.ok()) {
            return refused.error();
        }
    }
    Result<platform::EcPrivateKey> key = platform::generateEcKey();
    if (!key) {
        return key.error();
    }
    std::string text = privateKeyFileText(*key);
    Status written = platform::writeOwnerOnlyFile(privatePath, text);
    platform::wipeMemory(text.data(), text.size());
    if (!written.ok()) {
        return written.error();
    }
    if (Status published =
            replaceFile(publicPath, publicKeyFileText(key->publicKey), kPublicKeyPerm);
        !published.ok()) {
        // One half of a pair is no use to anybody.
        (void)platform::removeFile(privatePath);
        return published.error();
    }
    return keyIdOf(key->publicKey);
}

}  // namespace

int keygenCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kKeygenOptions);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kKeygenUsage);
    }
    Result<platform::Sha256> keyId = keygen(*parsed);
    if (!keyId) {
        return reportFailure(kExitRefused, keyId.error().text());
    }
    platform::writeStdout("key id " + keyIdText(*keyId) + "\n");
    return kExitDone;
}

}  // namespace velmora
