// Shared by both backends: what an output file does with its handle that does
// not depend on the system, and writing a whole file through one.

#include <utility>

#include "platform/platform.h"

namespace velmora::platform {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    close();
}

Status writeFile(const std::string& path, std::string_view bytes, unsigned perm) {
    Result<OutputFile> file = createOutputFile(path, perm, ReadOnlyFile::refuse);
    if (!file) {
        return file.error();
    }
    Status written = file->write(bytes.data(), bytes.size());
    file->close();
    return written;
}

}  // namespace velmora::platform
