#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "zip/reader.h"

namespace velmora {

// Whether an extraction returns once what it wrote is in the system's cache,
// or only once it is on the disk: files, and the directories that hold their
// names.
enum class Durability { cached, synced };

// Extracts every entry of the ZIP archive `src` below `dest`, in central
// directory order, skipping entries whose stored name equals one of
// `excludeFiles` byte for byte, and refusing with "illegal file path: %s" any
// entry that would not land below `dest`. Stops at the first failure and
// leaves what it wrote; prints nothing.
Status unzip(const std::string& src, const std::string& dest,
             const std::vector<std::string>& excludeFiles,
             Durability durability = Durability::cached);

// The same from an archive already open.
Status unzip(const ZipArchive& archive, const std::string& dest,
             const std::vector<std::string>& excludeFiles,
             Durability durability = Durability::cached);

// Told of each file's target once its data is written, before it is synced
// and closed; a failure stops the extraction there.
using FileWritten = std::function<Status(const std::string& target)>;

// The same, telling `whenWritten` of each file written.
Status unzip(const ZipArchive& archive, const std::string& dest,
             const std::vector<std::string>& excludeFiles, Durability durability,
             const FileWritten& whenWritten);

// A place that an extraction makes or replaces, for the entry `entryName`.
struct ExtractionTarget {
    std::string entryName;
    std::string path;  // as the extraction writes it
    bool isDir = false;
};

// What `unzip` with the same arguments would make or replace, in its order,
// written nowhere; refused, as `unzip` refuses it, at the first entry that
// would not land below `dest`.
Result<std::vector<ExtractionTarget>> extractionTargets(
    const ZipArchive& archive, const std::string& dest,
    const std::vector<std::string>& excludeFiles);

}  // namespace velmora
