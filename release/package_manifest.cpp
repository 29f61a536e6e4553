#include "release/package_manifest.h"

#include "release/signature_record.h"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

}  // namespace

std::vector<std::size_t> signedEntries(const ZipArchive& package) {
    std::vector<std::size_t> indices;
    const std::vector<ZipEntry>& entries = package.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name != kSignatureEntryName) {
            indices.push_back(i);
        }
    }
    return indices;
}

Result<ManifestEntry> manifestEntryOf(const ZipArchive& package, std::size_t index) {
    const ZipEntry& entry = package.entries()[index];
    platform::Sha256Stream digest;
    std::vector<unsigned char> buffer(kReadSize);
    if (Status read = readEntry(package, index, buffer,
                                [&digest](const unsigned char* bytes, std::size_t size) {
                                    digest.update(std::string_view(
                                        reinterpret_cast<const char*>(bytes), size));
                                    return Status();
                                });
        !read.ok()) {
        return read.error();
    }
    return ManifestEntry{entry.name, entry.madeBy, entry.externalAttributes, entry.size,
                         digest.finish()};
}

Result<Manifest> manifestOf(const ZipArchive& package, const Release& release) {
    Manifest manifest{release, {}};
    for (std::size_t index : signedEntries(package)) {
        Result<ManifestEntry> entry = manifestEntryOf(package, index);
        if (!entry) {
            return entry.error();
        }
        manifest.entries.push_back(std::move(*entry));
    }
    return manifest;
}

}  // namespace velmora
