// Shared by both backends: what an open file does with its handle that does
// not depend on the system.

#include <utility>

#include "platform/platform.h"

namespace velmora::platform {

OpenFile::OpenFile(OpenFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

OpenFile::~OpenFile() {
    close();
}

}  // namespace velmora::platform
