// Windows backend: the search for bare program names and its file tests.

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

// PATH entries are separated by ';'; an entry in double quotes may hold ';'
// itself, and the quotes are not part of it.
std::vector<std::string> splitSearchPath(const std::string& path) {
    std::vector<std::string> dirs;
    if (path.empty()) {
        return dirs;
    }
    std::string current;
    bool quoted = false;
    for (char c : path) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            dirs.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    dirs.push_back(current);
    return dirs;
}

std::vector<std::string> executableExtensions() {
    std::string list = environmentVariable("PATHEXT").value_or("");
    if (list.empty()) {
        list = ".COM;.EXE;.BAT;.CMD";
    }
    std::vector<std::string> extensions;
    for (std::string& ext : splitSearchPath(list)) {
        if (ext.empty()) {
            continue;
        }
        extensions.push_back(ext.front() == '.' ? ext : "." + ext);
    }
    return extensions;
}

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Directories open only with backup semantics; no access right is needed
    // to read the identity.
    windows::Handle file(::CreateFileW(
        windows::widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info);
}

}  // namespace

SearchEnvironment searchEnvironment() {
    SearchEnvironment env;
    env.dirs = splitSearchPath(environmentVariable("PATH").value_or(""));
    env.extensions = executableExtensions();
    env.variableName = "%PATH%";
    return env;
}

bool isExecutableFile(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(windows::widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return fileIdentity(a, ia) && fileIdentity(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace velmora::platform
