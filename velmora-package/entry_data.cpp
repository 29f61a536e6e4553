/*
 * Reads one archive entry into a string, 64 KiB at a time, until a read gives zero bytes; when
 * opening or reading fails, the error is returned and what was read is dropped.
 */
#include "velmora-package/entry_data.h"

#include <vector>

namespace velmora {

Result<std::string> entryData(const ZipArchive& archive, std::size_t index) {
    Result<ZipEntryStream> data = archive.openEntry(index);
    if (!data) {
        return data.error();
    }
    std::string bytes;
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    for (;;) {
        Result<std::size_t> got = data->read(buffer.data(), buffer.size());
        if (!got) {
            return got.error();
        }
        if (*got == 0) {
            return bytes;
        }
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

}  // namespace velmora
