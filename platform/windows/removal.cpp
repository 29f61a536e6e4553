// Windows backend: removing single entries.

#include <windows.h>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

using Remover = BOOL(WINAPI*)(LPCWSTR);

// Runs `remove` on `path`. Windows refuses to delete an entry marked
// read-only, and the system removes such entries on purpose (runtime trees,
// task files): so a refusal on a read-only entry clears the mark and tries
// once more, putting the mark back if that fails too.
Status removeWith(const std::string& path, Remover remove) {
    std::wstring wide = windows::widePath(path);
    if (remove(wide.c_str())) {
        return {};
    }
    DWORD code = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (remove(wide.c_str())) {
            return {};
        }
        code = ::GetLastError();
        ::SetFileAttributesW(wide.c_str(), attributes);
    }
    return windows::pathError("remove", path, code);
}

}  // namespace

Status removeFile(const std::string& path) {
    return removeWith(path, ::DeleteFileW);
}

namespace backend {

Result<RemovalKind> removalKind(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(windows::widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = ::GetLastError();
        if (windows::kindOf(code) == Error::Kind::notExist) {
            return RemovalKind::absent;
        }
        return windows::pathError("remove", path, code);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return RemovalKind::file;
    }
    // A link to a directory goes as the link, without its target's entries.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? RemovalKind::directoryLink
                                                            : RemovalKind::directory;
}

Status removeEntry(const std::string& path, RemovalKind kind) {
    return removeWith(path, kind == RemovalKind::file ? ::DeleteFileW : ::RemoveDirectoryW);
}

// Read-only directories are dealt with when they are removed.
void makeRemovable(const std::string& /*path*/) {}

}  // namespace backend

}  // namespace velmora::platform
