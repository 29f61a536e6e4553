/*
 * Turns an entry's name into the path it is written to, or into an error. The name is joined and
 * cleaned first and only the result is judged, so what counts is where the path ends up, not how
 * it is spelled.
 */
#include "zip/entry_path.h"

#include "zip/windows_names.h"

namespace velmora {

namespace {

// Every component that the entry adds below `dest`.
bool addsDivertedName(std::string_view below) {
    std::size_t start = 0;
    while (start <= below.size()) {
        std::size_t end = below.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = below.size();
        }
        if (windowsDivertsName(below.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

Result<std::string> entryTarget(std::string_view dest, std::string_view name, PathStyle style) {
    std::string target = joinPath({dest, name}, style);
    std::string prefix = cleanPath(dest, style) + style.separator;
    // The prefix must match before substr runs, as a shorter target would make it throw.
    if (target.compare(0, prefix.size(), prefix) != 0 ||
        (style.driveLetters && addsDivertedName(std::string_view(target).substr(prefix.size())))) {
        return Error("illegal file path: " + target);
    }
    return target;
}

Result<std::string> entryTarget(std::string_view dest, std::string_view name) {
    return entryTarget(dest, name, nativePathStyle());
}

}  // namespace velmora
