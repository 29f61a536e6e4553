#pragma once

// The extraction as one pass that inflates each entry while it writes it,
// entry after entry on the caller's thread: the reference for what an
// extraction returns and leaves on disk, at a failure too. Exclusions and
// syncing play no part in it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/path.h"
#include "platform/platform.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/inflating_ahead.h"
#include "zip/reader.h"

namespace velmora::ziptest {

inline Status copyEntry(const ZipArchive& archive, std::size_t index, platform::OutputFile& file) {
    // The buffer's size decides how much of a damaged stream comes out
    // before its failure: the extraction's pieces are as large.
    std::vector<unsigned char> buffer(InflatingAhead::kPieceSize);
    return readEntry(archive, index, buffer, [&file](const unsigned char* piece, std::size_t size) {
        return file.write(piece, size);
    });
}

inline Status sequentialUnzip(const std::string& src, const std::string& dest) {
    Result<ZipArchive> archive = ZipArchive::open(src);
    if (!archive) {
        return archive.error();
    }
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        const ZipEntry& entry = archive->entries()[i];
        Result<std::string> target = entryTarget(dest, entry.name);
        if (!target) {
            return target.error();
        }
        const EntryMode mode = entryMode(entry.madeBy, entry.externalAttributes, entry.name);
        if (mode.isDir) {
            (void)platform::makeDirs(*target, 0777);  // shows at the first file below it
            continue;
        }
        if (Status parent = platform::makeDirs(dirPath(*target), 0777); !parent.ok()) {
            return parent;
        }
        Result<platform::OutputFile> file =
            platform::createOutputFile(*target, mode.perm & 0777, platform::ReadOnlyFile::rewrite);
        if (!file) {
            return file.error();
        }
        if (Status copied = copyEntry(*archive, i, *file); !copied.ok()) {
            return copied;
        }
    }
    return {};
}

// Every name below `root` with a file's content and read-only mark, or
// "<dir>" for a directory.
inline std::map<std::string, std::string> fileTree(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) {
        return tree;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).generic_string();
        if (entry.is_directory()) {
            tree[name] = "<dir>";
            continue;
        }
        const bool writable =
            (entry.status().permissions() & fs::perms::owner_write) != fs::perms::none;
        Result<std::string> bytes = platform::readFile(entry.path().string());
        tree[name] = (bytes ? *bytes : "<unreadable>") + (writable ? "" : "<ro>");
    }
    return tree;
}

}  // namespace velmora::ziptest
