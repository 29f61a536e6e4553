#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "zip/archive_bytes.h"
#include "zip/central_directory.h"

struct zip_source;

namespace velmora {

// The bytes of the file an entry occupies: its local header, name, extra
// field and compressed data, with the size its central directory entry gives.
struct Extent {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// What the layout check found of an archive, before libzip opens it.
struct ArchiveLayout {
    std::uint64_t start = 0;  // where the ZIP begins in the file
    // Whether a central directory was found and read: where none was, libzip
    // alone tells why, and an archive it opens all the same must be empty.
    bool listed = false;
    std::vector<CentralEntry> entries;  // in directory order
    std::vector<Extent> extents;        // one for each entry, in the file's offsets
    std::vector<HeldBytes> held;        // the end and the directory, as read
};

// Finds the central directory that libzip will read, and refuses an archive
// whose entries share bytes, run into the central directory, or have a local
// header that is missing or names another entry or other sizes than the
// directory. Entries that share their compressed data let a small archive
// write without bound; a local header that disagrees with the directory makes
// the data read differ from the data listed. Reads each byte of the file at
// most once, and only what the check needs.
//
// `source` is open for reading and `size` bytes long; errors read
// "open <path>: <reason>".
Result<ArchiveLayout> checkArchiveLayout(zip_source* source, std::uint64_t size,
                                         const std::string& path);

}  // namespace velmora
