/*
 * Opens an archive, looks up one entry by its exact name, reads its data through a
 * `ZipEntryStream` into one string and hashes that; a failure to open or read ends the call with
 * that step's error.
 */
#include "zip/entry_digest.h"

#include <vector>

#include "base/format.h"
#include "zip/reader.h"

namespace velmora {

namespace {

// Holds the whole entry in memory; a read of zero bytes marks the end, so an empty entry gives an
// empty string.
Result<std::string> readWhole(ZipEntryStream& data) {
    std::string bytes;
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    for (;;) {
        Result<std::size_t> got = data.read(buffer.data(), buffer.size());
        if (!got) {
            return got.error();
        }
        if (*got == 0) {
            return bytes;
        }
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

}  // namespace

Result<platform::Sha256> sha256OfEntry(const std::string& archive, const std::string& entryName) {
    Result<ZipArchive> zip = ZipArchive::open(archive);
    if (!zip) {
        return zip.error();
    }
    const std::vector<ZipEntry>& entries = zip->entries();
    // Goes from the last entry down to index 0, so of entries with the same name the last one is
    // hashed.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].name != entryName) {
            continue;
        }
        Result<ZipEntryStream> data = zip->openEntry(i);
        if (!data) {
            return data.error();
        }
        Result<std::string> bytes = readWhole(*data);
        if (!bytes) {
            return bytes.error();
        }
        return platform::sha256Bytes(*bytes);
    }
    return Error("no entry " + quoted(entryName) + " in " + archive, Error::Kind::notExist);
}

}  // namespace velmora
