// The signature entry, the manifest it signs, the update key block and the
// release number read from arbitrary bytes, alone and as a version package
// judged against a trusted key: each may be refused, but none may crash;
// whatever is read must be the one spelling of what was read, and no
// package passes for one signed by a key that never signed anything.

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "release/authenticity.h"
#include "release/manifest.h"
#include "release/release_number.h"
#include "release/signature_record.h"
#include "release/update_key_block.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// A key of this run alone: nothing the fuzzer can find is signed with it.
const platform::EcPublicKey& trustedKey() {
    static const platform::EcPublicKey key = platform::generateEcKey()->publicKey;
    return key;
}

void readAlone(std::string_view bytes) {
    if (Result<SignatureRecord> record = decodeSignatureRecord(bytes)) {
        require(encodeSignatureRecord(*record) == bytes);
        require(!platform::signatureHolds(trustedKey(), platform::sha256Bytes(record->manifest),
                                          record->signature));
        (void)parseManifest(record->manifest);
    }
    if (Result<Manifest> manifest = parseManifest(bytes)) {
        require(encodeManifest(*manifest) == bytes);
    }
    if (std::optional<Release> release = parseRelease(bytes)) {
        require(release->text() == bytes);
    }
    Result<std::optional<std::size_t>> at = findUpdateKeyBlock(bytes);
    Result<std::optional<platform::EcPublicKey>> key = updateKeyOf(bytes);
    if (key && *key) {
        UpdateKeyBlock block = updateKeyBlockFor(**key);
        require(bytes.substr(**at, kUpdateKeyBlockSize) ==
                std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    }
}

void judgeAsPackage(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        return;
    }
    Result<ZipArchive> archive = ZipArchive::open(source, "fuzzed.zip");
    if (!archive) {
        return;
    }
    require(!checkAuthenticity(*archive, Trust{trustedKey(), Release{1, 0, 0}}).ok());
    Result<std::optional<Release>> untrusted = checkAuthenticity(*archive, Trust{});
    require(untrusted.ok() && !untrusted->has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAlone(bytes);
    judgeAsPackage(bytes);
    return 0;
}
