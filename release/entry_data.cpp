/*
 * Collects one entry's data into a string, piece by piece through a 64 KiB buffer; when the read
 * fails, the bytes gathered so far are dropped and the error is returned.
 */
#include "release/entry_data.h"

#include <vector>

namespace velmora {

Result<std::string> entryData(const ZipArchive& archive, std::size_t index) {
    std::string bytes;
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    Status read =
        readEntry(archive, index, buffer, [&](const unsigned char* piece, std::size_t size) {
            bytes.append(reinterpret_cast<const char*>(piece), size);
            return Status{};
        });
    if (!read.ok()) {
        return read.error();
    }
    return bytes;
}

}  // namespace velmora
