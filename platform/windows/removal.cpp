// Windows backend: removing files and trees.

#include <windows.h>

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
Status removeEntry(const std::string& path, Remover remove) {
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

Status removeTree(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(windows::widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = ::GetLastError();
        return windows::kindOf(code) == Error::Kind::notExist
                   ? Status()
                   : windows::pathError("remove", path, code);
    }
    bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a directory goes as the link, without its target's entries.
    if (!isDir || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return removeEntry(path, isDir ? ::RemoveDirectoryW : ::DeleteFileW);
    }
    Result<std::vector<DirEntry>> entries = listDir(path);
    if (!entries) {
        return entries.error();
    }
    Status first;
    for (const DirEntry& entry : *entries) {
        Status failed = removeTree(path + "\\" + entry.name);
        if (!failed.ok() && first.ok()) {
            first = failed;
        }
    }
    Status removed = removeEntry(path, ::RemoveDirectoryW);
    return first.ok() ? removed : first;
}

}  // namespace

Status removeFile(const std::string& path) {
    return removeEntry(path, ::DeleteFileW);
}

Status removeAll(const std::string& path) {
    return removeTree(path);
}

}  // namespace velmora::platform
