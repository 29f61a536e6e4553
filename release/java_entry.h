#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/path.h"
#include "platform/platform.h"
#include "zip/reader.h"

namespace velmora {

// The entry of a runtime archive that the starter's extraction leaves at
// jre/bin/java.exe, and the digest of its data: the file the starter checks
// after extracting and then runs.
struct JavaEntry {
    std::string name;  // as stored
    platform::Sha256 digest{};
};

// Found by the extraction's own rule: every entry's name joined below the
// runtime directory and cleaned ('/' and '\' both separating, "." and ".."
// resolved), compared with the starter's path to java.exe as its file system
// compares names (letter case ignored for `kWindowsStyle`). Directory
// entries and entries the extraction refuses write nothing there; of several
// such entries the last one wins, as each overwrites the one before. An
// error of Kind::notExist when no entry lands there.
Result<JavaEntry> javaEntryOf(const std::string& runtimeArchive, PathStyle style);

// The entry of an open runtime archive found by that rule, if any.
std::optional<std::size_t> javaEntryIndex(const ZipArchive& archive, PathStyle style);

// The error of a runtime archive, named `runtimeArchive`, with no such entry.
Error noJavaEntry(const std::string& runtimeArchive);

}  // namespace velmora
