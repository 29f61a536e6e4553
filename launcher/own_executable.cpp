/*
 * Picks the package entries that would land on a given file, by path name first and by file
 * identity only where the names differ.
 */
#include "launcher/own_executable.h"

namespace velmora {

std::vector<std::string> entriesNamingFile(const std::vector<std::string>& entryNames,
                                           const std::string& dest, const std::string& file,
                                           PathStyle style, const SameFileProbe& sameFile) {
    const std::string self = cleanPath(file, style);
    std::vector<std::string> matching;
    for (const std::string& name : entryNames) {
        const std::string target = joinPath({dest, name}, style);
        if (samePathName(target, self, style) || sameFile(target, self)) {
            matching.push_back(name);
        }
    }
    return matching;
}

}  // namespace velmora
