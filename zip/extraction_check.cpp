#include "zip/extraction_check.h"

#include <algorithm>

#include "zip/attributes.h"
#include "zip/entry_path.h"

namespace velmora {

namespace {

constexpr std::size_t kReadChunk = std::size_t{256} * 1024;

Status discard(const unsigned char* /*bytes*/, std::size_t /*size*/) {
    return {};
}

}  // namespace

Status checkExtraction(const ZipArchive& archive, std::string_view dest, PathStyle style,
                       const std::vector<std::string>& excludeFiles) {
    std::vector<unsigned char> buffer(kReadChunk);
    const std::vector<ZipEntry>& entries = archive.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        if (std::find(excludeFiles.begin(), excludeFiles.end(), entry.name) != excludeFiles.end()) {
            continue;
        }
        if (Result<std::string> target = entryTarget(dest, entry.name, style); !target) {
            return target.error();
        }
        if (entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir) {
            continue;
        }
        if (Status failed = readEntry(archive, i, buffer, discard); !failed.ok()) {
            return failed;
        }
    }
    return {};
}

}  // namespace velmora
