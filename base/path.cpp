#include "base/path.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// "C:" at the front, for the Windows style. Network share prefixes are not
// needed: every path the system builds is relative or drive-rooted.
std::size_t volumeLength(std::string_view path, PathStyle style) {
    if (!style.driveLetters || path.size() < 2 || path[1] != ':') {
        return 0;
    }
    char c = path[0];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter ? 2 : 0;
}

}  // namespace

PathStyle nativePathStyle() {
#ifdef _WIN32
    return kWindowsStyle;
#else
    return kPosixStyle;
#endif
}

std::size_t rootLength(std::string_view path, PathStyle style) {
    std::size_t length = volumeLength(path, style);
    return length < path.size() && isPathSeparator(path[length]) ? length + 1 : length;
}

bool isRootedPath(std::string_view path, PathStyle style) {
    std::size_t volume = volumeLength(path, style);
    return volume < path.size() && isPathSeparator(path[volume]);
}

std::string cleanPath(std::string_view path, PathStyle style) {
    std::size_t volLen = volumeLength(path, style);
    std::string volume(path.substr(0, volLen));
    std::string_view rest = path.substr(volLen);
    bool rooted = !rest.empty() && isPathSeparator(rest.front());

    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isPathSeparator(rest[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < rest.size() && !isPathSeparator(rest[i])) {
            ++i;
        }
        std::string_view part = rest.substr(start, i - start);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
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
    if (out == volume) {
        out += '.';
    }
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts, PathStyle style) {
    std::string joined;
    for (std::string_view part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += style.separator;
        }
        joined += part;
    }
    return joined.empty() ? std::string() : cleanPath(joined, style);
}

std::string dirPath(std::string_view path, PathStyle style) {
    std::size_t volLen = volumeLength(path, style);
    std::size_t cut = path.size();
    while (cut > volLen && !isPathSeparator(path[cut - 1])) {
        --cut;
    }
    std::string volume(path.substr(0, volLen));
    std::string dir = cleanPath(path.substr(volLen, cut - volLen),
                                PathStyle{style.separator, false, false, style.executableSuffix});
    return volume + dir;
}

bool samePathName(std::string_view a, std::string_view b, PathStyle style) {
    if (!style.namesIgnoreCase) {
        return a == b;
    }
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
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

}  // namespace velmora
