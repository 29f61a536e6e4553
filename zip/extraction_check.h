#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "zip/name_clash.h"
#include "zip/reader.h"

namespace velmora {

// Whether unzip would extract `archive` below `dest` by `style`'s rules,
// without writing anything: the same exclusions and path guard, no names
// that clash among themselves or with what `tree` says stands below `dest`
// (name_clash.h), and every file entry's data read to its end through the
// same reader, so an unsupported method, an encrypted entry or a wrong
// CRC-32 shows here as it would in the extraction, with the same text. The
// names come first: they are known without reading a byte of data. The one
// failure the check cannot foresee is the disk's own (space, rights, locked
// files). The data read passes through `pieces`, when given, so that what a
// caller needs of some entries costs no second reading of the archive.
using EntryPieces =
    std::function<Status(std::size_t index, const unsigned char* bytes, std::size_t size)>;
Status checkExtraction(const ZipArchive& archive, std::string_view dest, PathStyle style,
                       const std::vector<std::string>& excludeFiles, const StandingProbe& tree,
                       const EntryPieces& pieces = {});

}  // namespace velmora
