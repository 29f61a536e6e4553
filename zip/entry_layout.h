#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "zip/reader.h"

struct zip_source;

namespace velmora {

// Refuses an archive whose entries share bytes, or whose local headers name
// another entry or other sizes than the central directory. Entries that share
// their compressed data let a small archive write without bound; a local
// header that disagrees with the directory makes the data read differ from
// the data listed. An entry whose local header cannot be read at all is left
// to fail when its data is opened.
//
// `source` is the archive's open source, `entries` its directory as the
// reader listed it; errors read "open <path>: <reason>".
Status checkEntryLayout(zip_source* source, const std::string& path,
                        const std::vector<ZipEntry>& entries);

}  // namespace velmora
