#include "velmora-package/reproducible_zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace velmora {

namespace {

constexpr zip_uint16_t kDosTime = 0;             // 00:00:00
// The year counts from 1980 in the bits above 8, the month starts at bit 5 and the day at bit 0:
// 0, 1 and 1 make 33.
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;  // 1980-01-01, the earliest a ZIP can say
constexpr zip_uint32_t kRegularFile = 0100000;
constexpr zip_uint32_t kDirectory = 040000;
constexpr zip_uint32_t kMsDosDirectory = 0x10;
constexpr zip_uint32_t kDeflateLevel = 9;

// The Unix mode fills the upper 16 bits, the MS-DOS attributes the low byte. An executable file
// gives 0x81ED0000, a directory 0x41ED0010.
zip_uint32_t externalAttributes(const ZipItem& item) {
    if (item.isDirectory) {
        return ((kDirectory | 0755U) << 16) | kMsDosDirectory;
    }
    return (kRegularFile | (item.executable ? 0755U : 0644U)) << 16;
}

// Archives inside the package are compressed already; deflating them again
// costs time and gains nothing.
bool isCompressedAlready(const std::string& name) {
    auto endsWith = [&](const char* suffix) {
        std::string s(suffix);
        // The length test comes first because the subtraction is unsigned: for a name shorter than
        // the suffix it would wrap to a huge position and compare would throw.
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    return endsWith(".jar") || endsWith(".zip");
}

Error zipError(const std::string& what, zip_t* archive) {
    return Error(what + ": " + zip_strerror(archive));
}

Status addItem(zip_t* archive, const ZipItem& item) {
    zip_int64_t index = -1;
    if (item.isDirectory) {
        index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
        // The final 0 tells libzip not to free the buffer, which still belongs to `item`; libzip
        // does not copy it either.
        zip_source_t* data = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
        if (data == nullptr) {
            return zipError("cannot add " + item.name, archive);
        }
        index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // libzip takes over the source only when the add succeeds; after a failure it is still
        // ours to free.
        if (index < 0) {
            zip_source_free(data);
        }
    }
    if (index < 0) {
        return zipError("cannot add " + item.name, archive);
    }
    auto at = static_cast<zip_uint64_t>(index);
    bool stored = isCompressedAlready(item.name);
    if ((!item.isDirectory &&
         zip_set_file_compression(archive, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                  stored ? 0 : kDeflateLevel) != 0) ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                         externalAttributes(item)) != 0 ||
        zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0) {
        return zipError("cannot set the fields of " + item.name, archive);
    }
    return {};
}

Result<std::string> contentsOf(zip_source_t* source) {
    if (zip_source_open(source) != 0) {
        return Error("cannot read the written archive");
    }
    std::string bytes;
    char buffer[64 * 1024];
    zip_int64_t got = 0;
    // A read gives 0 at the end and a negative number on failure. Both leave the loop, so `got` is
    // tested again once the source is closed.
    while ((got = zip_source_read(source, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    zip_source_close(source);
    if (got < 0) {
        return Error("cannot read the written archive");
    }
    return bytes;
}

struct SourceRelease {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Adds `items` to `archive`, which writes into `memory`, and closes it: the
// bytes written, or the first failure with the archive discarded.
Result<std::string> written(zip_t* archive, zip_source_t* memory,
                            const std::vector<ZipItem>& items) {
    // Kept past zip_close, which hands its bytes over to it.
    zip_source_keep(memory);
    for (const ZipItem& item : items) {
        if (Status failed = addItem(archive, item); !failed.ok()) {
            zip_discard(archive);
            return failed.error();
        }
    }
    if (zip_close(archive) != 0) {
        Error failed = zipError("cannot write the archive", archive);
        zip_discard(archive);
        return failed;
    }
    return contentsOf(memory);
}

}  // namespace

Result<std::string> reproducibleZip(const std::vector<ZipItem>& items) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceRelease> memory(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!memory) {
        return Error("cannot make an archive in memory");
    }
    zip_t* archive = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return Error("cannot make an archive in memory");
    }
    return written(archive, memory.get(), items);
}

Result<std::string> withItemAdded(const std::string& archiveBytes, const ZipItem& item) {
    zip_error_t error;
    zip_error_init(&error);
    // A copy that libzip owns: once it has written the new archive, it frees
    // the buffer it read from, whoever allocated it.
    void* copy = std::malloc(archiveBytes.size());
    if (copy == nullptr) {
        return Error("cannot read the archive in memory");
    }
    std::copy(archiveBytes.begin(), archiveBytes.end(), static_cast<char*>(copy));
    std::unique_ptr<zip_source_t, SourceRelease> memory(
        zip_source_buffer_create(copy, archiveBytes.size(), 1, &error));
    if (!memory) {
        std::free(copy);
        return Error("cannot read the archive in memory");
    }
    zip_t* archive = zip_open_from_source(memory.get(), 0, &error);
    if (archive == nullptr) {
        return Error("cannot read the archive in memory");
    }
    return written(archive, memory.get(), {item});
}

}  // namespace velmora
