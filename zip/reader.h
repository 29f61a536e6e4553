#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"
#include "zip/entry_layout.h"
#include "zip/inflater.h"

struct zip;
struct zip_file;
struct zip_source;

namespace velmora {

// One entry of an archive's central directory, as stored.
struct ZipEntry {
    std::string name;         // the stored bytes, no code-page conversion, NUL read as space
    std::uint8_t madeBy = 0;  // the system that made it: high byte of version made by
    std::uint32_t externalAttributes = 0;
    std::uint16_t method = 0;
    bool encrypted = false;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
};

// The uncompressed data of one stored or deflated entry, read in pieces. The
// bytes are counted and their CRC-32 computed as they pass, and both are
// checked against the central directory: more bytes than recorded fail the
// read that would pass the recorded size; fewer bytes or a different CRC-32
// fail the read that reaches the end, after every byte has been handed out.
class ZipEntryStream {
  public:
    ZipEntryStream(zip_file* file, const ZipEntry& entry);

    // Up to `capacity` bytes into `buffer`; 0 at the end of the data.
    Result<std::size_t> read(unsigned char* buffer, std::size_t capacity);
    void close() { file_.reset(); }  // errors of closing are of no interest to any caller

  private:
    struct Closer {
        void operator()(zip_file* file) const;
    };

    Result<std::size_t> readCompressed(unsigned char* buffer, std::size_t capacity);
    Result<std::size_t> readDeflated(unsigned char* buffer, std::size_t capacity);
    Status checkEnd() const;
    Error failure(const std::string& what) const;

    std::unique_ptr<zip_file, Closer> file_;
    std::string name_;
    std::uint64_t size_;
    std::uint32_t crc32_;
    std::uint64_t produced_ = 0;
    std::uint32_t runningCrc32_ = 0;
    bool ended_ = false;

    // Deflated entries only.
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<unsigned char[]> input_;
    std::size_t inputSize_ = 0;
    std::size_t inputStart_ = 0;
    std::size_t inputEnd_ = 0;
    bool inputExhausted_ = false;
    bool inflated_ = false;  // the deflate stream's last block is out
};

// An archive opened for reading, its central directory listed in order;
// closed when it goes, errors of closing being of no interest to any caller.
class ZipArchive {
  public:
    static Result<ZipArchive> open(const std::string& path);
    // Through a file already open: `file` must outlive the archive. Errors
    // name the file's path as the other overload does.
    static Result<ZipArchive> open(const platform::InputFile& file);
    // From an archive held in memory: `bytes` must outlive the archive.
    // Errors name `path`.
    static Result<ZipArchive> open(std::string_view bytes, const std::string& path);
    // Through a seekable source, which the archive takes over, also when the
    // opening fails; errors name `path`.
    static Result<ZipArchive> open(zip_source* source, const std::string& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The bytes of the file that each entry occupies, which are all that the
    // reader reads for it.
    const std::vector<Extent>& extents() const { return extents_; }
    // Where the ZIP begins in the file: after whatever was put in front.
    std::uint64_t start() const { return start_; }

    // The data of entry `index`. Only the stored and deflated methods are
    // supported; a damaged local header fails here too.
    Result<ZipEntryStream> openEntry(std::size_t index) const;

  private:
    struct Closer {
        void operator()(zip* archive) const;
    };

    explicit ZipArchive(zip* archive) : archive_(archive) {}
    static Result<ZipArchive> listed(zip* opened, ArchiveLayout& layout, const std::string& path);

    std::unique_ptr<zip, Closer> archive_;
    std::vector<ZipEntry> entries_;
    std::vector<Extent> extents_;
    std::uint64_t start_ = 0;
};

// Reads entry `index` to the end of its data through `buffer`, handing each
// piece to `take`; a failure of `take` ends the read with it. How large the
// buffer is decides how much of a damaged stream comes out before its failure.
Status readEntry(const ZipArchive& archive, std::size_t index, std::vector<unsigned char>& buffer,
                 const std::function<Status(const unsigned char* bytes, std::size_t size)>& take);

}  // namespace velmora
