/*
 * Signs a finished package held in memory and proves the result before handing it back.
 * signedIfAsked reads the release and the key, recordFor opens the package, refuses what must not
 * be signed and signs the encoded manifest of its entries, and withItemAdded then puts the record
 * in as one more entry. checkSigned opens those final bytes anew and runs the launcher's check on
 * them. The manifest is made before the record's entry exists, so the order of these steps cannot
 * be changed.
 */
#include "velmora-package/package_signing.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/format.h"
#include "release/authenticity.h"
#include "release/manifest.h"
#include "release/package_manifest.h"
#include "release/signature_record.h"
#include "release/update_key_block.h"
#include "velmora-package/key_files.h"
#include "velmora-package/reproducible_zip.h"

namespace velmora {

namespace {

// Stands where messages would name a file, as the package exists only in memory here.
constexpr const char* kMadeName = "the package made";

// libzip neither copies nor frees the buffer (the 0 says so), so `bytes` must stay alive and
// unchanged for as long as the archive is used.
Result<ZipArchive> openInMemory(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        return Error("cannot read " + std::string(kMadeName));
    }
    return ZipArchive::open(source, kMadeName);
}

// Compares without regard to case, so Bin/Velmora.EXE counts as a starter too. The name is taken
// by value because it is lowered in place.
bool isStarterName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "bin/velmora.exe" || name == "bin/velmora";
}

// What a starter the package brings trusts is what the installation trusts
// once it is applied: a signed package whose starter trusts no key would
// leave the installation applying anything from then on.
Status refuseStarterTrustingNoKey(const ZipArchive& archive) {
    const std::vector<ZipEntry>& entries = archive.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isStarterName(entries[i].name)) {
            continue;
        }
        std::string image;
        std::vector<unsigned char> buffer(std::size_t{1} << 20);
        // The entry arrives in pieces of up to the buffer's size, which the callback joins,
        // because updateKeyOf needs the whole image.
        if (Status read = readEntry(archive, i, buffer,
                                    [&image](const unsigned char* b, std::size_t n) {
                                        image.append(reinterpret_cast<const char*>(b), n);
                                        return Status();
                                    });
            !read.ok()) {
            return read;
        }
        // There are three outcomes: an error when the image cannot be read for a key, an empty
        // optional when it holds none, and the key itself. The first two both stop the signing.
        Result<std::optional<platform::EcPublicKey>> key = updateKeyOf(image);
        if (!key) {
            return key.error();
        }
        if (!*key) {
            return Error("the package's starter " + entries[i].name +
                         " trusts no update key, so the installations it reaches would apply "
                         "any package afterwards: package it with --update-key");
        }
    }
    return {};
}

Result<std::string> recordFor(const std::string& bytes, const platform::EcPrivateKey& key,
                              const Release& release) {
    Result<ZipArchive> archive = openInMemory(bytes);
    if (!archive) {
        return archive.error();
    }
    // Looked for before anything is signed: adding the record would otherwise give the package two
    // entries of one name.
    for (const ZipEntry& entry : archive->entries()) {
        if (entry.name == kSignatureEntryName) {
            return Error("the package would deliver " + quoted(entry.name) +
                         ", the name its signature goes under");
        }
    }
    if (Status refused = refuseStarterTrustingNoKey(*archive); !refused.ok()) {
        return refused.error();
    }
    Result<Manifest> manifest = manifestOf(*archive, release);
    if (!manifest) {
        return manifest.error();
    }
    // The signature stays empty until the manifest's bytes are in the record. The digest is taken
    // over exactly the bytes that are stored, so whoever verifies need not encode the manifest
    // again.
    SignatureRecord record{keyIdOf(key.publicKey), {}, encodeManifest(*manifest)};
    Result<platform::EcSignature> signature =
        platform::signDigest(key, platform::sha256Bytes(record.manifest));
    if (!signature) {
        return signature.error();
    }
    record.signature = *signature;
    return encodeSignatureRecord(record);
}

// The signed package through the launcher's own check, against an
// installation that trusts the signing key and holds no release yet.
Status checkSigned(const std::string& bytes, const platform::EcPublicKey& key) {
    Result<ZipArchive> archive = openInMemory(bytes);
    if (!archive) {
        return archive.error();
    }
    // The empty second member of Trust stands for the release held, so no earlier release can
    // stand in the way of this one.
    Result<std::optional<Release>> release = checkAuthenticity(*archive, Trust{key, {}});
    if (!release) {
        return Error::wrap("the signed package does not pass the launcher's check: ",
                           release.error());
    }
    return {};
}

}  // namespace

// Without --signing-key the bytes pass through untouched, with no report, and --release is not
// looked at.
Result<SignedPackage> signedIfAsked(const Arguments& args, std::string bytes) {
    std::optional<std::string> keyFile = args.optional("--signing-key");
    if (!keyFile) {
        return SignedPackage{std::move(bytes), {}};
    }
    // Settled before the key file is opened, so a mistyped release, such as 1.02.3 with its
    // leading zero, never causes the private key to be read.
    std::optional<Release> release = parseRelease(args.value("--release"));
    if (!release) {
        return Error("--release " + quoted(args.value("--release")) +
                     " is no release number X.Y.Z (decimal, without leading zeros)");
    }
    Result<platform::EcPrivateKey> key = readPrivateKeyFile(*keyFile);
    if (!key) {
        return key.error();
    }
    Result<std::string> record = recordFor(bytes, *key, *release);
    if (!record) {
        return record.error();
    }
    Result<std::string> signedBytes =
        withItemAdded(bytes, ZipItem{std::string(kSignatureEntryName), *record, false, false});
    if (!signedBytes) {
        return signedBytes.error();
    }
    if (Status checked = checkSigned(*signedBytes, key->publicKey); !checked.ok()) {
        return checked.error();
    }
    return SignedPackage{std::move(*signedBytes), "signed  release " + release->text() +
                                                      " with the key " +
                                                      keyIdText(keyIdOf(key->publicKey))};
}

}  // namespace velmora
