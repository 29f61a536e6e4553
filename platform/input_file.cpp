// Shared by both backends: what an input file does with its handle that does
// not depend on the system.

#include <utility>

#include "platform/platform.h"

namespace velmora::platform {

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

InputFile::~InputFile() {
    close();
}

}  // namespace velmora::platform
