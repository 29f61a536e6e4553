#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "zip/archive_bytes.h"

namespace velmora {

// Where the reader finds an archive's central directory.
struct DirectoryPlace {
    std::uint64_t start = 0;   // where the ZIP begins in the file: after data put in front
    std::uint64_t offset = 0;  // from `start`, as recorded
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    bool zip64 = false;
};

// The end record that libzip takes, found the way it looks for one: every end
// record signature in the last 64 KiB, in file order. The archive is refused
// where libzip could take one of several directories, where the directory
// does not end at its end record, or where a Zip64 end record disagrees with
// the end record; none is found where libzip finds no directory with entries,
// and libzip alone then tells why, or opens an empty archive. An archive with
// data in front, whose offsets count from where the ZIP begins, is found
// through its last end record. Errors read "open <path>: <reason>".
Result<std::optional<DirectoryPlace>> findDirectory(ArchiveBytes& bytes, const std::string& path);

}  // namespace velmora
