// Windows backend: reading files chunk by chunk.

#include "platform/windows/reading.h"

#include <windows.h>

#include <vector>

#include "platform/windows/handle.h"
#include "platform/windows/held_files.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform::windows {

// Opens a file, riding out holds by other programs, and passes its contents to a callback through
// one reused 64 KiB buffer. Only the opening is retried: a failed read ends the run with an error,
// after earlier chunks have already been consumed.
Status readChunks(const std::string& path, const std::function<void(std::string_view)>& consume) {
    std::wstring wide = widePath(path);
    Handle file;
    HoldOutcome outcome = rideOutHolds(path, [&] {
        file.reset(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.valid() ? Attempt{} : lastFailure();
    });
    if (outcome.last.code != ERROR_SUCCESS) {
        return holdError("open " + path, outcome, {path});
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr)) {
            return pathError("read", path, ::GetLastError());
        }
        // A successful read of zero bytes is the end of the file, so an empty file never reaches
        // `consume`.
        if (read == 0) {
            return {};
        }
        // The view is good only during this call, as the next read overwrites the buffer.
        consume(std::string_view(buffer.data(), read));
    }
}

}  // namespace velmora::platform::windows
