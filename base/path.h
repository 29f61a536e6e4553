#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

// Path texts as the system builds them: components joined with the platform's
// separator and cleaned. Both '/' and '\' count as separators on input, so
// names taken from archives or files behave the same on every target. The
// style (separator, and drive letters for the Windows style) is a parameter
// so both styles are tested everywhere; the plain overloads use the target's.
struct PathStyle {
    char separator;
    bool driveLetters;             // Windows volumes: drives, network shares, "\\?\" forms
    bool namesIgnoreCase;          // the file system takes A.txt and a.txt for one name
    const char* executableSuffix;  // what the system's program files end in
    // The longest path the system can name at all, in its own units (UTF-16
    // on Windows, even for "\\?\" paths; bytes before the NUL elsewhere):
    // nothing longer can be created, however deep the tree is walked.
    std::size_t longestPath;
};

inline constexpr PathStyle kWindowsStyle{'\\', true, true, ".exe", 32767};
inline constexpr PathStyle kPosixStyle{'/', false, false, "", 4095};

// How long `path` (UTF-8) is in the units of `style`'s system.
std::size_t systemPathLength(std::string_view path, PathStyle style);

PathStyle nativePathStyle();

// The volume at the front of a Windows-style path, the part that no ".." can
// climb above: "C:", "\\server\share", "\\?\C:", "\\?\UNC\server\share",
// and device forms ("\\.\name", "\\?\name", "\??\name"). Always 0 in
// the POSIX style.
std::size_t volumeLength(std::string_view path, PathStyle style);

// Whether the volume is a device namespace rather than a drive or a share,
// directly or through "\\?\": nothing can be installed on such a place.
bool isDeviceVolume(std::string_view path, PathStyle style);

std::string cleanPath(std::string_view path, PathStyle style);
std::string joinPath(std::initializer_list<std::string_view> parts, PathStyle style);
std::string dirPath(std::string_view path, PathStyle style);

std::string cleanPath(std::string_view path);
std::string joinPath(std::initializer_list<std::string_view> parts);
std::string dirPath(std::string_view path);

// How much of `path` is its volume and root ("C:\\", "/"): what no ".."
// can climb above and no directory creation has to make.
std::size_t rootLength(std::string_view path, PathStyle style);

// Whether `path` starts at a root rather than at the working directory.
bool isRootedPath(std::string_view path, PathStyle style);

inline bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether two cleaned paths name the same place, as the file system sees it.
bool samePathName(std::string_view a, std::string_view b, PathStyle style);

// A cleaned path in the one form of all the names the file system takes for
// it: two paths have the same key exactly when samePathName holds for them.
std::string pathNameKey(std::string_view path, PathStyle style);

}  // namespace velmora
