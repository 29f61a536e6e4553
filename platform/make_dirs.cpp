// Shared by both backends: a directory with all its missing parents, made one
// level at a time from the top. Iterative, so that a name of any depth costs
// no stack; the system's own limit on a path's length ends a too deep one
// with a clean error.

#include <vector>

#include "base/path.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// Where each component of `path` ends, the root excluded, so that each
// prefix up to one of them names a directory to make.
std::vector<std::size_t> componentEnds(const std::string& path) {
    std::vector<std::size_t> ends;
    std::size_t i = rootLength(path, nativePathStyle());
    while (i < path.size()) {
        while (i < path.size() && isPathSeparator(path[i])) {
            ++i;
        }
        while (i < path.size() && !isPathSeparator(path[i])) {
            ++i;
        }
        if (i > 0 && !isPathSeparator(path[i - 1])) {
            ends.push_back(i);
        }
    }
    return ends;
}

}  // namespace

Status makeDirs(const std::string& path, unsigned perm) {
    if (backend::isDirectory(path)) {
        return {};
    }
    for (std::size_t end : componentEnds(path)) {
        std::string prefix = path.substr(0, end);
        if (backend::isDirectory(prefix)) {
            continue;
        }
        if (Status made = backend::makeDir(prefix, perm); !made.ok()) {
            return made;
        }
    }
    return {};
}

}  // namespace velmora::platform
