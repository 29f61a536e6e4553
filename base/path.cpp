/*
 * Splits a path into a volume and the components below it, then rebuilds it in one normal form.
 * Cleaning, joining and taking the parent all follow the same route: parseVolume finds the volume,
 * rootedAfter decides whether a root follows it, and cleanBelow resolves the "." and ".." parts
 * and writes the result. All the work is on text, so the file system is never consulted and links
 * are not followed. Volumes exist only in a style with drive letters; otherwise the volume is
 * empty and a leading separator alone makes a path rooted.
 */
#include "base/path.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

enum class VolumeKind { none, drive, share, device };

// The length counts bytes from the start of the path, including any device prefix, so the rest of
// the path begins at exactly that index.
struct Volume {
    std::size_t length = 0;
    VolumeKind kind = VolumeKind::none;
};

// Folds ASCII letters only, which leaves the bytes of multi-byte UTF-8 characters untouched.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool isDriveAt(std::string_view path, std::size_t at) {
    if (path.size() < at + 2 || path[at + 1] != ':') {
        return false;
    }
    char c = lowerAscii(path[at]);
    return c >= 'a' && c <= 'z';
}

// Gives the index of the next separator, or the path's size when there is none.
std::size_t componentEnd(std::string_view path, std::size_t from) {
    while (from < path.size() && !isPathSeparator(path[from])) {
        ++from;
    }
    return from;
}

// "server\share" starting at `from`. A server without a share name is a
// volume that ".." cannot leave, but no place to install anything.
Volume shareAt(std::string_view path, std::size_t from) {
    std::size_t server = componentEnd(path, from);
    if (server == from) {
        return {};
    }
    // In "\\srv\data\x" the server ends at 5 and the share at 10, so the volume is 10 bytes long.
    // For "\\srv", "\\srv\" and "\\srv\\x" no share name is found, and the volume ends after the
    // server as a device.
    std::size_t share = server + 1 < path.size() ? componentEnd(path, server + 1) : server;
    if (share > server + 1) {
        return {share, VolumeKind::share};
    }
    return {server, VolumeKind::device};
}

// "\\?\" and "\\.\" (Windows reads '/' there too) and the NT form "\??\".
std::size_t devicePrefixLength(std::string_view path) {
    if (path.size() < 4 || !isPathSeparator(path[3])) {
        return 0;
    }
    bool win32 =
        isPathSeparator(path[0]) && isPathSeparator(path[1]) && (path[2] == '?' || path[2] == '.');
    bool nt = path[0] == '\\' && path[1] == '?' && path[2] == '?' && path[3] == '\\';
    return win32 || nt ? 4 : 0;
}

// Only "\\?\" leaves a drive or a share what it is; "\\.\" and "\??\" hand
// the rest to the object manager.
Volume deviceVolume(std::string_view path, std::size_t prefix) {
    bool extended = path[0] == path[1] && path[2] == '?';
    std::size_t end = componentEnd(path, prefix);
    // The component must be exactly a letter and a colon: "\\?\C:\jre" has a drive volume of
    // length 6, but "\\?\C:jre" is a device.
    if (extended && isDriveAt(path, prefix) && end == prefix + 2) {
        return {end, VolumeKind::drive};
    }
    std::string_view first = path.substr(prefix, end - prefix);
    bool unc = first.size() == 3 && lowerAscii(first[0]) == 'u' && lowerAscii(first[1]) == 'n' &&
               lowerAscii(first[2]) == 'c';
    // For "\\?\UNC\srv\data" the server is looked for from index 8, giving a share volume of
    // length 16. Without a server name this falls through to a device.
    if (extended && unc && end < path.size()) {
        Volume share = shareAt(path, end + 1);
        if (share.kind != VolumeKind::none) {
            return share;
        }
    }
    return {end, VolumeKind::device};
}

Volume parseVolume(std::string_view path, PathStyle style) {
    if (!style.driveLetters) {
        return {};
    }
    if (isDriveAt(path, 0)) {
        return {2, VolumeKind::drive};
    }
    // This has to come before the share test: "\\?\C:" also starts with two separators, and
    // shareAt would take "?" for a server name.
    if (std::size_t prefix = devicePrefixLength(path)) {
        return deviceVolume(path, prefix);
    }
    if (path.size() > 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        return shareAt(path, 2);
    }
    return {};
}

// Whether what follows the volume starts at its root. Only a plain drive
// letter has a working directory of its own; every other volume is a root.
bool rootedAfter(std::string_view path, Volume volume) {
    // The length separates "C:" from "\\?\C:", which has the same kind but is always a root. So
    // "C:jre" is relative to the drive's working directory, while "C:\jre" is rooted.
    bool plainDrive = volume.kind == VolumeKind::drive && volume.length == 2;
    if (volume.kind != VolumeKind::none && !plainDrive) {
        return true;
    }
    return volume.length < path.size() && isPathSeparator(path[volume.length]);
}

std::string volumeText(std::string_view path, Volume volume, PathStyle style) {
    std::string text(path.substr(0, volume.length));
    // The volume is copied rather than rebuilt from parts, so its separators are converted here:
    // "//srv/data" becomes "\\srv\data" in the Windows style.
    std::replace_if(text.begin(), text.end(), isPathSeparator, style.separator);
    return text;
}

std::string cleanBelow(const std::string& volume, bool rooted, std::string_view rest,
                       PathStyle style) {
    // These views point into `rest`, which must stay alive until the output is built.
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isPathSeparator(rest[i])) {
            ++i;
        }
        std::size_t start = i;
        i = componentEnd(rest, i);
        std::string_view part = rest.substr(start, i - start);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." removes the name before it. With no name left to remove, it is dropped at a
            // root and kept in a relative path: "a/../../b" becomes "../b", but "/a/../../b"
            // becomes "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }

    std::string out = volume;
    if (rooted) {
        out += style.separator;
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            out += style.separator;
        }
        out += parts[k];
    }
    if (out.empty()) {
        return ".";
    }
    // Reached with an unrooted volume and no parts left, so "C:a\.." gives "C:.", the drive's
    // working directory, and not a bare "C:".
    if (out == volume) {
        out += '.';
    }
    return out;
}

}  // namespace

PathStyle nativePathStyle() {
#ifdef _WIN32
    return kWindowsStyle;
#else
    return kPosixStyle;
#endif
}

std::size_t volumeLength(std::string_view path, PathStyle style) {
    return parseVolume(path, style).length;
}

bool isDeviceVolume(std::string_view path, PathStyle style) {
    return parseVolume(path, style).kind == VolumeKind::device;
}

std::size_t rootLength(std::string_view path, PathStyle style) {
    std::size_t length = volumeLength(path, style);
    // Gives 3 for "C:\jre", 2 for "C:jre" and 1 for "/opt".
    return length < path.size() && isPathSeparator(path[length]) ? length + 1 : length;
}

bool isRootedPath(std::string_view path, PathStyle style) {
    return rootedAfter(path, parseVolume(path, style));
}

std::string cleanPath(std::string_view path, PathStyle style) {
    Volume volume = parseVolume(path, style);
    return cleanBelow(volumeText(path, volume, style), rootedAfter(path, volume),
                      path.substr(volume.length), style);
}

// The volume comes from the first part alone: a part that begins with a
// separator, joined after one that ends in one, must not turn into a share.
std::string joinPath(std::initializer_list<std::string_view> parts, PathStyle style) {
    std::string joined;
    std::string_view first;
    for (std::string_view part : parts) {
        if (part.empty()) {
            continue;
        }
        if (joined.empty()) {
            first = part;
        } else {
            joined += style.separator;
        }
        joined += part;
    }
    // Joining nothing but empty parts gives an empty text, not the "." that cleaning an empty path
    // gives.
    if (joined.empty()) {
        return {};
    }
    Volume volume = parseVolume(first, style);
    // Rootedness is judged on the joined text, so the separator added after a bare drive counts:
    // "C:" and "jre" give "C:\jre". The volume's length is valid there too, because the joined
    // text begins with the first part.
    return cleanBelow(volumeText(first, volume, style), rootedAfter(joined, volume),
                      std::string_view(joined).substr(volume.length), style);
}

std::string dirPath(std::string_view path, PathStyle style) {
    Volume volume = parseVolume(path, style);
    std::size_t cut = path.size();
    // The cut stops just after the last separator, so the root survives: "/jre" gives "/". A
    // trailing separator means nothing is cut off, and "a/b/" gives "a/b". The scan never enters
    // the volume.
    while (cut > volume.length && !isPathSeparator(path[cut - 1])) {
        --cut;
    }
    return cleanBelow(volumeText(path, volume, style), rootedAfter(path, volume),
                      path.substr(volume.length, cut - volume.length), style);
}

bool samePathName(std::string_view a, std::string_view b, PathStyle style) {
    return pathNameKey(a, style) == pathNameKey(b, style);
}

std::string pathNameKey(std::string_view path, PathStyle style) {
    std::string key(path);
    if (style.namesIgnoreCase) {
        // Names that differ in the case of non-ASCII letters keep different keys, since only A to
        // Z are folded.
        std::transform(key.begin(), key.end(), key.begin(), lowerAscii);
    }
    return key;
}

std::string cleanPath(std::string_view path) {
    return cleanPath(path, nativePathStyle());
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
    return joinPath(parts, nativePathStyle());
}

std::string dirPath(std::string_view path) {
    return dirPath(path, nativePathStyle());
}

std::size_t systemPathLength(std::string_view path, PathStyle style) {
    if (!style.driveLetters) {
        return path.size();
    }
    // UTF-16 units: one for each character, two for those beyond the basic
    // plane, whose UTF-8 form starts with 0xF0 to 0xF7.
    std::size_t units = 0;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing, so a two-byte character counts as one unit.
        if ((byte & 0xC0U) != 0x80U) {
            units += (byte & 0xF8U) == 0xF0U ? 2 : 1;
        }
    }
    return units;
}

}  // namespace velmora
