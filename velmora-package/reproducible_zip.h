#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace velmora {

// One entry of an archive to write: a directory (its name ends in '/') or a
// file with its data.
struct ZipItem {
    std::string name;
    std::string data;
    bool isDirectory = false;
    bool executable = false;
};

// The bytes of a ZIP archive holding `items` in the given order, every field
// that a writer would take from the machine or the clock fixed instead: the
// made-by system is Unix with modes 0644, 0755 for executables and 0755 for
// directories (writable, so a later package can replace each file), every
// timestamp is 1980-01-01 00:00, and the compression of each entry follows
// from its name alone. The same items give the same bytes.
Result<std::string> reproducibleZip(const std::vector<ZipItem>& items);

// The archive `archive`, made by reproducibleZip, with `item` added last by
// the same rules; the entries before it keep their bytes.
Result<std::string> withItemAdded(const std::string& archive, const ZipItem& item);

}  // namespace velmora
