#include "platform/program_lookup.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/path.h"

namespace velmora::platform {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The candidate file names for `name`: the name itself when it already ends
// in one of the extensions (or when there are none), then name + each one.
std::vector<std::string> candidateNames(const std::string& name,
                                        const std::vector<std::string>& extensions) {
    if (extensions.empty()) {
        return {name};
    }
    std::vector<std::string> names;
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        for (const std::string& known : extensions) {
            if (equalsIgnoringCase(ext, known)) {
                names.push_back(name);
                break;
            }
        }
    }
    for (const std::string& ext : extensions) {
        names.push_back(name + ext);
    }
    return names;
}

std::optional<std::string> findIn(const std::string& dir, const std::vector<std::string>& names,
                                  const LookupProbe& probe) {
    for (const std::string& candidate : names) {
        std::string path = dir.empty() ? candidate : dir + kPathSeparator + candidate;
        if (probe.isExecutable(path)) {
            return path;
        }
    }
    return {};
}

Error relativeError(const std::string& name) {
    return Error("exec: " + quoted(name) +
                 ": cannot run executable found relative to current directory");
}

}  // namespace

bool isBareName(const std::string& program) {
    return std::none_of(program.begin(), program.end(), isPathSeparator);
}

Result<std::string> lookPath(const std::string& name, const SearchEnvironment& env,
                             const LookupProbe& probe) {
    std::vector<std::string> names = candidateNames(name, env.extensions);
    // Only a platform whose shell would look in the current directory first
    // (the one with extensions) needs this check; elsewhere the current
    // directory is simply never searched.
    std::optional<std::string> inCurrent;
    if (!env.extensions.empty()) {
        inCurrent = findIn("", names, probe);
    }
    for (const std::string& dir : env.dirs) {
        if (dir.empty()) {
            continue;
        }
        std::optional<std::string> found = findIn(dir, names, probe);
        if (!found) {
            continue;
        }
        if (!isRootedPath(dir, nativePathStyle())) {
            return relativeError(name);
        }
        if (inCurrent && !probe.sameFile(*inCurrent, *found)) {
            return relativeError(name);
        }
        return *found;
    }
    if (inCurrent) {
        return relativeError(name);
    }
    return Error("exec: " + quoted(name) + ": executable file not found in " + env.variableName);
}

}  // namespace velmora::platform
