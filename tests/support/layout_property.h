#pragma once

// The property that ties the layout check to libzip: whenever libzip reads a
// byte of an entry's data outside the extent the check assigned to that
// entry, or reads one byte for two entries, the check refused the archive.

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/recording_source.h"
#include "zip/reader.h"

namespace velmora {

namespace ziptest {

namespace detail {

// The first read of an entry outside its extent, or shared by two entries.
inline std::string strayRead(const RecordedReads& reads, const std::vector<Extent>& extents) {
    std::vector<RecordedReads::Range> tagged;
    for (const RecordedReads::Range& range : reads.ranges) {
        if (range.entry == RecordedReads::kNoEntry) {
            continue;
        }
        const Extent& extent = extents.at(static_cast<std::size_t>(range.entry));
        if (range.begin < extent.begin || range.end > extent.end) {
            return "entry " + std::to_string(range.entry) + " read [" +
                   std::to_string(range.begin) + ", " + std::to_string(range.end) + ") outside [" +
                   std::to_string(extent.begin) + ", " + std::to_string(extent.end) + ")";
        }
        tagged.push_back(range);
    }
    std::sort(tagged.begin(), tagged.end(),
              [](const auto& a, const auto& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < tagged.size(); ++i) {
        if (tagged[i].begin < tagged[i - 1].end && tagged[i].entry != tagged[i - 1].entry) {
            return "entries " + std::to_string(tagged[i - 1].entry) + " and " +
                   std::to_string(tagged[i].entry) + " read one range";
        }
    }
    return "";
}

// libzip alone, with its own inflater, reading every entry of `bytes`.
inline RecordedReads libzipExtraction(const std::string& bytes, std::int64_t& count) {
    RecordedReads reads;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = recordingSource(bytes, reads);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    count = -1;
    if (archive == nullptr) {
        zip_source_free(source);
        return reads;
    }
    count = zip_get_num_entries(archive, 0);
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (std::int64_t i = 0; i < count; ++i) {
        reads.entry = i;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        while (file != nullptr && zip_fread(file, buffer.data(), buffer.size()) > 0) {
        }
        if (file != nullptr) {
            zip_fclose(file);
        }
    }
    reads.entry = RecordedReads::kNoEntry;
    zip_discard(archive);
    return reads;
}

}  // namespace detail

// Empty when the property holds for `bytes`, else what broke it. The archive
// is read twice: through the checked opening, entry by entry as the
// extraction reads it, and by libzip alone where the ZIP begins at the file's
// start.
inline std::string layoutPropertyBreach(const std::string& bytes) {
    RecordedReads reads;
    Result<ZipArchive> archive = ZipArchive::open(recordingSource(bytes, reads), "in.zip");
    if (!archive) {
        return "";
    }
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        reads.entry = static_cast<std::int64_t>(i);
        Result<ZipEntryStream> data = archive->openEntry(i);
        while (data) {
            Result<std::size_t> got = data->read(buffer.data(), buffer.size());
            if (!got || *got == 0) {
                break;
            }
        }
    }
    if (std::string stray = detail::strayRead(reads, archive->extents()); !stray.empty()) {
        return "checked extraction: " + stray;
    }
    if (archive->start() != 0) {
        return "";  // libzip alone reads a ZIP with data in front from the wrong place
    }
    std::int64_t count = 0;
    RecordedReads alone = detail::libzipExtraction(bytes, count);
    if (count != static_cast<std::int64_t>(archive->entries().size())) {
        return "libzip alone lists " + std::to_string(count) + " entries, the check " +
               std::to_string(archive->entries().size());
    }
    if (std::string stray = detail::strayRead(alone, archive->extents()); !stray.empty()) {
        return "libzip alone: " + stray;
    }
    return "";
}

}  // namespace ziptest

}  // namespace velmora
