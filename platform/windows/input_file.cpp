// Windows backend: files opened for reading by offset. The handle shares
// reading only: while it is open nobody can write the file, delete it or
// rename it, so the bytes read through it are those that were there when it
// was opened.

#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/platform.h"
#include "platform/windows/held_files.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

HANDLE asHandle(NativeHandle handle) {
    return std::bit_cast<HANDLE>(handle);
}

}  // namespace

Result<std::uint64_t> InputFile::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(asHandle(handle()), &size)) {
        return windows::pathError("stat", path(), ::GetLastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::size_t> InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        DWORD read = 0;
        if (!::ReadFile(asHandle(handle()), out + done, chunk, &read, &position)) {
            DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break;
            }
            return windows::pathError("read", path(), code);
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

Result<InputFile> openInputFile(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    windows::HoldOutcome outcome = windows::rideOutHolds(path, [&] {
        file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE ? windows::Attempt{} : windows::lastFailure();
    });
    if (outcome.last.code != ERROR_SUCCESS) {
        return windows::holdError("open " + path, outcome, {path});
    }
    return InputFile(std::bit_cast<NativeHandle>(file), path);
}

}  // namespace velmora::platform
