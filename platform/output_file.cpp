// Shared by both backends: writing a whole file through an output file.

#include "platform/platform.h"

namespace velmora::platform {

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
