#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// What an archive entry is on disk: a directory or a file, and the permission
// bits a newly created file gets.
struct EntryMode {
    bool isDir = false;
    unsigned perm = 0;
};

// Reads the entry's attributes in the convention of the system that made it
// (the high byte of its version-made-by field). Unix-type systems record a
// mode in the upper half of the external attributes, MS-DOS-type systems a
// directory and a read-only attribute in the low byte; any other system's
// attributes are not understood, so its files get no permission bits. A name
// ending in '/' is a directory whatever the attributes say.
EntryMode entryMode(std::uint8_t madeBy, std::uint32_t externalAttributes, std::string_view name);

}  // namespace velmora
