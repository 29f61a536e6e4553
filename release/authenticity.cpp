/*
 * Decides whether a package may be applied, in steps that each rest on the one before: the
 * signature entry is read and decoded to a record, the record is checked against the trusted key,
 * its manifest is parsed, the release is compared with the installed one, and last the package's
 * entries are held against the manifest. The first step that fails ends the check with its error.
 * Without a trusted key none of the steps runs.
 */
#include "release/authenticity.h"

#include <map>
#include <vector>

#include "base/format.h"
#include "release/manifest.h"
#include "release/package_manifest.h"
#include "release/signature_record.h"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = std::size_t{64} << 10;

Error changed(const std::string& what) {
    return Error("the package changed after it was signed: " + what);
}

// The signature entry's bytes, read no further than the largest there is.
Result<std::string> signatureBytes(const ZipArchive& package) {
    std::optional<std::size_t> found;
    const std::vector<ZipEntry>& entries = package.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name != kSignatureEntryName) {
            continue;
        }
        // A second entry of the name refuses the package instead of one of them being picked, so
        // the loop runs on to the end after a match.
        if (found) {
            return Error("the package's signature is damaged: it holds more than one");
        }
        found = i;
    }
    if (!found) {
        return Error(
            "the package is not signed, and this installation applies only packages signed "
            "with its update key");
    }
    std::string bytes;
    std::vector<unsigned char> buffer(kReadSize);
    Status read =
        readEntry(package, *found, buffer, [&bytes](const unsigned char* b, std::size_t n) {
            // Tested before the append and on the bytes that arrive, not on a size the package
            // states, so the text never grows past the limit; exactly the limit still passes.
            if (bytes.size() + n > kLargestSignatureEntry) {
                return Status(Error("the package's signature is damaged: it is too large"));
            }
            bytes.append(reinterpret_cast<const char*>(b), n);
            return Status();
        });
    if (!read.ok()) {
        return read.error();
    }
    return bytes;
}

// The manifest of a record signed by `key`; nothing of it is read before
// its signature holds.
Result<Manifest> verifiedManifest(const SignatureRecord& record, const platform::EcPublicKey& key) {
    // The id only gives a foreign key its own message; the signature is still checked with the
    // trusted key below.
    if (record.keyId != keyIdOf(key)) {
        return Error("the package is signed with another key than this installation's update key");
    }
    if (!platform::signatureHolds(key, platform::sha256Bytes(record.manifest), record.signature)) {
        return changed("its signature does not hold");
    }
    return parseManifest(record.manifest);
}

// The same set of names as signed, each once, and then the same entries:
// the names are known without reading any data.
Status sameEntries(const ZipArchive& package, const Manifest& manifest) {
    std::map<std::string, const ManifestEntry*> expected;
    for (const ManifestEntry& entry : manifest.entries) {
        expected[entry.name] = &entry;
    }
    const std::vector<std::size_t> indices = signedEntries(package);
    std::map<std::string, std::size_t> found;
    for (std::size_t index : indices) {
        const std::string& name = package.entries()[index].name;
        // Refuses an unknown name and also a repeated one, for which emplace reports no insertion:
        // with a and b signed, a package holding a, b, a fails at the second a.
        if (expected.count(name) == 0 || !found.emplace(name, index).second) {
            return changed(quoted(name) + " was added");
        }
    }
    for (const ManifestEntry& entry : manifest.entries) {
        if (found.count(entry.name) == 0) {
            return changed(quoted(entry.name) + " was taken out");
        }
    }
    for (std::size_t index : indices) {
        const std::string& name = package.entries()[index].name;
        Result<ManifestEntry> entry = manifestEntryOf(package, index);
        if (!entry) {
            return entry.error();
        }
        // The lookup cannot insert a null pointer here: the first loop over the indices let
        // through only names that are in the map.
        if (!(*entry == *expected[name])) {
            return changed(quoted(name) + " is not the entry that was signed");
        }
    }
    return {};
}

}  // namespace

Result<std::optional<Release>> checkAuthenticity(const ZipArchive& package, const Trust& trust) {
    if (!trust.key) {
        return std::optional<Release>();
    }
    Result<std::string> bytes = signatureBytes(package);
    if (!bytes) {
        return bytes.error();
    }
    Result<SignatureRecord> record = decodeSignatureRecord(*bytes);
    if (!record) {
        return record.error();
    }
    Result<Manifest> manifest = verifiedManifest(*record, *trust.key);
    if (!manifest) {
        return manifest.error();
    }
    // An equal release is refused too: with 1.4.0 installed, 1.4.0 fails. Where no release is
    // recorded, the comparison is skipped.
    if (trust.installed && manifest->release <= *trust.installed) {
        return Error("the package's release " + manifest->release.text() +
                     " is not newer than the installed release " + trust.installed->text());
    }
    if (Status same = sameEntries(package, *manifest); !same.ok()) {
        return same.error();
    }
    return std::optional<Release>(manifest->release);
}

}  // namespace velmora
