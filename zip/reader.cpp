/*
 * Opens a ZIP through libzip from a path, an open file, memory or a source, lists its entries, and
 * streams the data of one entry at a time. The public ways of opening meet in the overload that
 * takes a source, which measures it, checks the layout, lets libzip open a view of it and then
 * compares libzip's listing with the checked one. From there openEntry gives a stream over an
 * entry's compressed bytes, and the stream inflates deflated data itself while counting bytes and
 * running a CRC-32. readEntry drives such a stream to its end, where size and checksum are
 * settled.
 */
#include "zip/reader.h"

#include <isa-l/crc.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/format.h"
#include "zip/archive_view.h"
#include "zip/entry_layout.h"
#include "zip/source.h"

namespace velmora {

namespace {

// Upper bound for the input buffer of a deflated entry; entries with less compressed data get a
// smaller one.
constexpr std::size_t kCompressedChunk = std::size_t{128} * 1024;

// libzip's texts begin with a capital; the system's messages do not.
std::string describe(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

struct SourceCloser {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// The text is copied out of the error before zip_error_fini releases what it points into. Only
// ZIP_ER_NOENT gives the notExist kind, by which a caller can tell a missing file from other
// failures.
Error openError(const std::string& path, int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = describe(&error);
    zip_error_fini(&error);
    return Error("open " + path + ": " + reason,
                 code == ZIP_ER_NOENT ? Error::Kind::notExist : Error::Kind::other);
}

// The size of `source`, opened for reading; a missing file is told apart as
// libzip tells it.
Result<std::uint64_t> openedSize(zip_source_t* source, const std::string& path) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0) {
        // A file source that finds no file may report a read error with ENOENT as its system code;
        // it is turned into ZIP_ER_NOENT so that openError gives it the notExist kind.
        zip_error_t* error = zip_source_error(source);
        bool missing =
            zip_error_code_zip(error) == ZIP_ER_READ && zip_error_code_system(error) == ENOENT;
        return openError(path, missing ? ZIP_ER_NOENT : zip_error_code_zip(error));
    }
    // stat.size means something only when this flag is set, and the view's length is later
    // computed from it.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return openError(path, ZIP_ER_SEEK);
    }
    // On success the source stays open: the layout check reads through it, and open closes it once
    // libzip has its own hold.
    if (zip_source_open(source) != 0) {
        return openError(path, zip_error_code_zip(zip_source_error(source)));
    }
    return std::uint64_t{stat.size};
}

Result<ZipEntry> describeEntry(zip_t* archive, zip_uint64_t index, const std::string& path) {
    ZipEntry entry;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (name == nullptr || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
        zip_file_get_external_attributes(archive, index, 0, &entry.madeBy,
                                         &entry.externalAttributes) != 0) {
        return Error("read " + path + ": " + describe(zip_get_error(archive)));
    }
    entry.name = name;
    entry.method = static_cast<std::uint16_t>(stat.comp_method);
    // Encryption is only noted here, so an archive with encrypted entries can still be listed;
    // openEntry is what refuses them.
    entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
    entry.compressedSize = stat.comp_size;
    entry.size = stat.size;
    entry.crc32 = stat.crc;
    return entry;
}

}  // namespace

void ZipEntryStream::Closer::operator()(zip_file* file) const {
    zip_fclose(file);
}

// Takes over `file`, and copies what it needs of `entry`, so the stream does not depend on the
// entry staying in place.
ZipEntryStream::ZipEntryStream(zip_file* file, const ZipEntry& entry)
    : file_(file), name_(entry.name), size_(entry.size), crc32_(entry.crc32) {
    if (entry.method == ZIP_CM_DEFLATE) {
        // Most entries of an archive are small: their buffer is no larger
        // than their data, and nothing is cleared that is written before read.
        inflater_ = std::make_unique<Inflater>();
        // For example, 5,000 compressed bytes get a 5,000-byte buffer and 1,000,000 get 131,072.
        // The lower bound of 1 keeps a recorded size of 0 from asking for zero bytes, whose answer
        // would look like the end of the input.
        inputSize_ = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(entry.compressedSize, 1, kCompressedChunk));
        input_ = std::make_unique_for_overwrite<unsigned char[]>(inputSize_);
    }
}

Error ZipEntryStream::failure(const std::string& what) const {
    return Error("zip: " + what + " in " + quoted(name_));
}

Result<std::size_t> ZipEntryStream::read(unsigned char* buffer, std::size_t capacity) {
    // A capacity of 0 returns 0 without marking the end, so nothing is checked then. After a
    // verified end, further calls keep returning 0.
    if (ended_ || capacity == 0) {
        return std::size_t{0};
    }
    // One byte more than the rest is asked for, so that data running past the
    // recorded size shows.
    std::uint64_t rest = size_ - produced_;
    // With size_ 10, produced_ 8 and capacity 4, the rest is 2 and 3 bytes are wanted; getting 3
    // proves the entry too long. When the rest is at least the capacity, the read cannot pass the
    // size and no extra byte is needed. Since produced_ never exceeds size_, the subtraction above
    // cannot wrap.
    std::size_t wanted = rest < capacity ? static_cast<std::size_t>(rest) + 1 : capacity;
    Result<std::size_t> got =
        inflater_ ? readDeflated(buffer, wanted) : readCompressed(buffer, wanted);
    if (!got) {
        return got;
    }
    if (*got > rest) {
        return failure("more data than recorded");
    }
    if (*got == 0) {
        // ended_ is set only after the check passes, so an entry that is short or has a wrong
        // checksum never reports a normal end.
        if (Status bad = checkEnd(); !bad.ok()) {
            return bad.error();
        }
        ended_ = true;
        return std::size_t{0};
    }
    produced_ += *got;
    // The previous result is passed in as the seed, so the pieces give the same CRC-32 as the
    // whole data in one call, however the reads are cut.
    runningCrc32_ = crc32_gzip_refl(runningCrc32_, buffer, *got);
    return got;
}

// The size is compared first, so truncated data is reported as short and not as a checksum error.
Status ZipEntryStream::checkEnd() const {
    if (produced_ != size_) {
        return failure("less data than recorded");
    }
    if (runningCrc32_ != crc32_) {
        return failure("checksum error");
    }
    return {};
}

// Bytes as they lie in the archive: the final data of a stored entry, the inflater's input for a
// deflated one. 0 means there are no more.
Result<std::size_t> ZipEntryStream::readCompressed(unsigned char* buffer, std::size_t capacity) {
    zip_int64_t n = zip_fread(file_.get(), buffer, capacity);
    if (n < 0) {
        zip_error_t* error = zip_file_get_error(file_.get());
        // libzip checks stored data itself, against the same CRC-32.
        if (zip_error_code_zip(error) == ZIP_ER_CRC) {
            return failure("checksum error");
        }
        return Error("zip: read error in " + quoted(name_) + ": " + describe(error));
    }
    return static_cast<std::size_t>(n);
}

// Loops until a step yields output or the deflate stream ends, because read takes 0 as the end of
// the data. A step that consumes input but produces nothing just goes round again.
Result<std::size_t> ZipEntryStream::readDeflated(unsigned char* buffer, std::size_t capacity) {
    while (!inflated_) {
        // Refilled only once the buffer is used up, since a step may leave input unconsumed when
        // the output is full.
        if (inputStart_ == inputEnd_ && !inputExhausted_) {
            Result<std::size_t> got = readCompressed(input_.get(), inputSize_);
            if (!got) {
                return got;
            }
            inputStart_ = 0;
            inputEnd_ = *got;
            inputExhausted_ = *got == 0;
        }
        // The step also runs with no input left, so output the inflater still holds can come out
        // before the end is judged.
        Result<Inflater::Step> step =
            inflater_->step(input_.get() + inputStart_, inputEnd_ - inputStart_, buffer, capacity);
        if (!step) {
            return failure(step.error().text());
        }
        inputStart_ += step->consumed;
        inflated_ = step->finished;
        if (step->produced > 0 || inflated_) {
            return step->produced;
        }
        if (inputStart_ == inputEnd_ && inputExhausted_) {
            return failure("unexpected end of compressed data");
        }
        // Input is left but the step neither took nor gave anything; another round would be the
        // same, so this ends what would be an endless loop.
        if (step->consumed == 0 && inputStart_ < inputEnd_) {
            return failure("corrupt compressed data");
        }
    }
    // Compressed bytes after the stream's last block are not the entry's data.
    return std::size_t{0};
}

void ZipArchive::Closer::operator()(zip* archive) const {
    // Discarding closes the archive without writing anything back, and has no result to handle.
    zip_discard(archive);
}

Result<ZipArchive> ZipArchive::open(const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 cover the whole file. A missing file usually shows later, in
    // openedSize, not here.
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (source == nullptr) {
        return openError(path, code);
    }
    return open(source, path);
}

Result<ZipArchive> ZipArchive::open(const platform::InputFile& file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = inputFileSource(file, &error);
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (source == nullptr) {
        return openError(file.path(), code);
    }
    return open(source, file.path());
}

Result<ZipArchive> ZipArchive::open(std::string_view bytes, const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes, which stay the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (source == nullptr) {
        return openError(path, code);
    }
    return open(source, path);
}

Result<ZipArchive> ZipArchive::open(zip_source* source, const std::string& path) {
    // Owns the source through the early returns below, until release hands it on to the view.
    std::unique_ptr<zip_source_t, SourceCloser> base(source);
    Result<std::uint64_t> size = openedSize(base.get(), path);
    if (!size) {
        return size.error();
    }
    // The layout is checked before libzip reads the archive, so that an
    // archive that would make libzip read without bound is refused first.
    Result<ArchiveLayout> layout = checkArchiveLayout(base.get(), *size, path);
    if (!layout) {
        return layout.error();
    }
    zip_error_t error;
    zip_error_init(&error);
    ArchiveView* view = nullptr;
    zip_source_t* file = base.release();
    // The view gets what follows any leading data: for a file of 1,000 bytes whose ZIP starts at
    // 200, the length is 800.
    zip_source_t* viewed = archiveViewSource(
        {file, layout->start, *size - layout->start, std::move(layout->held)}, view, &error);
    zip_t* opened = viewed == nullptr ? nullptr : zip_open_from_source(viewed, ZIP_RDONLY, &error);
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (opened == nullptr) {
        // libzip takes over a source only when opening succeeds, so a failed one is freed here;
        // null is allowed.
        zip_source_free(viewed);
        return openError(path, code);
    }
    // The file stayed open from the check to libzip's opening, which now
    // holds it: a file opened by name is not opened again, so both read the
    // same one.
    zip_source_close(file);
    // The entries' data is read from the file, where it lies.
    view->held.clear();
    return listed(opened, *layout, path);
}

// libzip must have listed the directory the layout check read.
Result<ZipArchive> ZipArchive::listed(zip* opened, ArchiveLayout& layout, const std::string& path) {
    // Owns `opened` from the start, so each error return below closes it.
    ZipArchive archive(opened);
    zip_int64_t count = zip_get_num_entries(opened, 0);
    if (count != static_cast<zip_int64_t>(layout.entries.size())) {
        return Error("open " + path + ": inconsistent central directory");
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        Result<ZipEntry> entry = describeEntry(opened, static_cast<zip_uint64_t>(i), path);
        if (!entry) {
            return entry.error();
        }
        const CentralEntry& stored = layout.entries[static_cast<std::size_t>(i)];
        // Entries are matched by position, which the equal counts make possible. Names are left
        // out of the comparison because libzip's may differ from the stored one.
        if (entry->method != stored.method || entry->crc32 != stored.crc32 ||
            entry->compressedSize != stored.compressedSize || entry->size != stored.size) {
            return Error("open " + path + ": inconsistent central directory");
        }
        // libzip gives the name of an Info-ZIP Unicode Path field in place of
        // the stored one, even when asked for the raw name.
        entry->name = stored.name;
        // A stored name of "a", NUL, "b" becomes "a b" and is not cut at the NUL as a C string
        // would be.
        std::replace(entry->name.begin(), entry->name.end(), '\0', ' ');
        archive.entries_.push_back(std::move(*entry));
    }
    archive.extents_ = std::move(layout.extents);
    archive.start_ = layout.start;
    return archive;
}

Result<ZipEntryStream> ZipArchive::openEntry(std::size_t index) const {
    // at() throws std::out_of_range for an index beyond the list. The same index serves libzip
    // below, as entries_ keeps its order.
    const ZipEntry& entry = entries_.at(index);
    if (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE) {
        return Error("zip: unsupported compression method in " + quoted(entry.name));
    }
    if (entry.encrypted) {
        return Error("zip: unsupported encryption in " + quoted(entry.name));
    }
    // The compressed bytes are taken as they are and inflated here, with a
    // faster inflater than libzip's.
    zip_file_t* file = zip_fopen_index(archive_.get(), index, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        return Error("zip: cannot open data in " + quoted(entry.name) + ": " +
                     describe(zip_get_error(archive_.get())));
    }
    return ZipEntryStream(file, entry);
}

// `buffer` must not be empty: a read with capacity 0 returns 0, which the loop takes for the end.
// `take` gets pieces before the size and checksum are known to be right, so what it received
// counts only once this returns success.
Status readEntry(const ZipArchive& archive, std::size_t index, std::vector<unsigned char>& buffer,
                 const std::function<Status(const unsigned char* bytes, std::size_t size)>& take) {
    Result<ZipEntryStream> data = archive.openEntry(index);
    if (!data) {
        return data.error();
    }
    for (;;) {
        Result<std::size_t> got = data->read(buffer.data(), buffer.size());
        if (!got) {
            return got.error();
        }
        if (*got == 0) {
            return {};
        }
        if (Status taken = take(buffer.data(), *got); !taken.ok()) {
            return taken;
        }
    }
}

}  // namespace velmora
