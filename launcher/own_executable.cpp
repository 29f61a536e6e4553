#include "launcher/own_executable.h"

namespace velmora {

std::vector<std::string> entriesNamingFile(const std::vector<std::string>& entryNames,
                                           const std::string& dest, const std::string& file,
                                           PathStyle style) {
    const std::string target = cleanPath(file, style);
    std::vector<std::string> matching;
    for (const std::string& name : entryNames) {
        if (samePathName(joinPath({dest, name}, style), target, style)) {
            matching.push_back(name);
        }
    }
    return matching;
}

}  // namespace velmora
