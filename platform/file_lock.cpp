// Shared by both backends: what a file lock does with its handle that does
// not depend on the system.

#include <utility>

#include "platform/platform.h"

namespace velmora::platform {

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, OpenFile::kNoHandle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, OpenFile::kNoHandle);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

// Deliberately never closed: the system closes it as the process ends.
void FileLock::holdUntilExit() {
    handle_ = OpenFile::kNoHandle;
}

}  // namespace velmora::platform
