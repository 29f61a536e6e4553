// POSIX stand-in backend: the search for bare program names and its file tests.

#include <sys/stat.h>

#include "platform/platform.h"

namespace velmora::platform {

// Splits PATH into the directories that lookPath walks in order, and supplies file tests that
// follow symbolic links and answer false when stat fails.
SearchEnvironment searchEnvironment() {
    SearchEnvironment env;
    env.variableName = "$PATH";
    std::string path = environmentVariable("PATH").value_or("");
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path.find(':', start);
        // For the last piece colon is npos, and the huge count makes substr stop at the end.
        // "/bin::/opt" gives "/bin", "" and "/opt"; lookPath skips the empty one.
        env.dirs.push_back(path.substr(start, colon - start));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return env;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace velmora::platform
