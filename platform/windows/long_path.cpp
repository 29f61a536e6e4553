// Windows backend: absolute "\\?\" paths for the system.

#include "platform/windows/long_path.h"

#include <windows.h>

#include "base/path.h"
#include "platform/windows/text.h"

namespace velmora::platform::windows {

namespace {

// Resolves a path against a working directory and puts it in the form the system takes.
// absolutePath makes it absolute, extendedPath adds the prefix that fits its kind, and
// workingDirectoryPath takes that prefix off again where the result is short enough. An empty
// string from absolutePath means that the path can't be resolved here, and extendedPath then
// returns its input unchanged.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string absolutePath(std::string_view path, std::string_view workingDir) {
    std::size_t volume = volumeLength(path, kWindowsStyle);
    if (isRootedPath(path, kWindowsStyle)) {
        if (volume > 0) {
            return cleanPath(path, kWindowsStyle);
        }
        // "\x" lies on the working directory's volume.
        std::size_t workingVolume = volumeLength(workingDir, kWindowsStyle);
        return joinPath({workingDir.substr(0, workingVolume), path}, kWindowsStyle);
    }
    if (volume > 0) {
        std::size_t workingVolume = volumeLength(workingDir, kWindowsStyle);
        if (!samePathName(path.substr(0, volume), workingDir.substr(0, workingVolume),
                          kWindowsStyle)) {
            // "D:x" against "C:\work" ends here: the working directory on D: isn't known, so no
            // guess is made.
            return {};
        }
        // With "C:\work", "C:x" drops its own volume first, so "C:\work" and "x" are joined.
        return joinPath({workingDir, path.substr(volume)}, kWindowsStyle);
    }
    return joinPath({workingDir, path}, kWindowsStyle);
}

std::string currentDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
        if (length == 0) {
            return {};
        }
        // On success the length leaves out the NUL; when the buffer is too small it is the size
        // needed, NUL included. The loop asks again because the directory may change between
        // calls.
        if (length < size) {
            buffer.resize(length);
            return narrow(buffer);
        }
        buffer.resize(length);
    }
}

}  // namespace

std::string extendedPath(std::string_view path, std::string_view workingDir) {
    std::string absolute = absolutePath(path, workingDir);
    if (absolute.empty() || isDeviceVolume(absolute, kWindowsStyle) ||
        startsWith(absolute, "\\\\?\\")) {
        return absolute.empty() ? std::string(path) : absolute;
    }
    // Tested after "\\?\", which also begins with two backslashes. "\\server\share" loses those
    // two and becomes "\\?\UNC\server\share".
    if (startsWith(absolute, "\\\\")) {
        return "\\\\?\\UNC\\" + absolute.substr(2);
    }
    return "\\\\?\\" + absolute;
}

std::string extendedPath(std::string_view path) {
    return extendedPath(path, currentDirectory());
}

std::string workingDirectoryPath(std::string_view path) {
    std::string extended = extendedPath(path);
    std::string ordinary;
    // The longer prefix goes first, since "\\?\UNC\" also matches "\\?\". Without either,
    // `ordinary` stays empty and `extended` is returned.
    if (startsWith(extended, "\\\\?\\UNC\\")) {
        ordinary = "\\\\" + extended.substr(8);
    } else if (startsWith(extended, "\\\\?\\") && !isDeviceVolume(extended, kWindowsStyle)) {
        ordinary = extended.substr(4);
    }
    // The system keeps the directory with a final separator and a NUL.
    return !ordinary.empty() && ordinary.size() + 2 <= MAX_PATH ? ordinary : extended;
}

}  // namespace velmora::platform::windows
