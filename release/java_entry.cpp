/*
 * Finds the entry of a runtime archive that will become the java.exe the starter runs, and returns
 * its name with the SHA-256 of its data. The entry is chosen by where it lands below the jre
 * directory, and its data is read only once it is found.
 */
#include "release/java_entry.h"

#include <vector>

#include "release/entry_data.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/reader.h"

namespace velmora {

namespace {

Result<platform::Sha256> digestOfEntry(const ZipArchive& archive, std::size_t index) {
    Result<std::string> bytes = entryData(archive, index);
    if (!bytes) {
        return bytes.error();
    }
    return platform::sha256Bytes(*bytes);
}

bool landsOnJava(const ZipEntry& entry, PathStyle style) {
    if (entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir) {
        return false;
    }
    // Both paths start at the same "..", so comparing them needs no real directory: an entry
    // bin/java.exe lands on ../jre/bin/java.exe and matches.
    const std::string runtimeDir = joinPath({"..", "jre"}, style);
    const std::string javaPath = joinPath({"..", "jre", "bin", "java.exe"}, style);
    Result<std::string> target = entryTarget(runtimeDir, entry.name, style);
    return target && samePathName(*target, javaPath, style);
}

}  // namespace

std::optional<std::size_t> javaEntryIndex(const ZipArchive& archive, PathStyle style) {
    const std::vector<ZipEntry>& entries = archive.entries();
    // Runs from the end, since the last entry landing on a path overwrites those before it. The
    // index is tested before it is lowered, so 0 is still visited and an empty archive ends at
    // once.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (landsOnJava(entries[i], style)) {
            return i;
        }
    }
    return std::nullopt;
}

Error noJavaEntry(const std::string& runtimeArchive) {
    return Error("no entry of " + runtimeArchive +
                     " lands on jre/bin/java.exe, where the starter runs the JVM from",
                 Error::Kind::notExist);
}

Result<JavaEntry> javaEntryOf(const std::string& runtimeArchive, PathStyle style) {
    Result<ZipArchive> archive = ZipArchive::open(runtimeArchive);
    if (!archive) {
        return archive.error();
    }
    std::optional<std::size_t> java = javaEntryIndex(*archive, style);
    if (!java) {
        return noJavaEntry(runtimeArchive);
    }
    Result<platform::Sha256> digest = digestOfEntry(*archive, *java);
    if (!digest) {
        return digest.error();
    }
    return JavaEntry{archive->entries()[*java].name, *digest};
}

}  // namespace velmora
