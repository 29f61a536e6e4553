/*
 * Gives Windows tests a directory that lives as long as its ScratchDir object, plus helpers that
 * query and set file attributes through the wide-character API. Paths are kept as narrow strings
 * and widened at each attribute call.
 */
#pragma once

// A fresh directory below the system's temporary directory for one test,
// removed with everything in it afterwards.

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "platform/windows/text.h"

namespace velmora {

class ScratchDir {
  public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        wchar_t temp[MAX_PATH + 1];
        DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        // The process id separates test programs running at once, the counter the objects within
        // one. GetTempPathW ends its result with a backslash, so the name follows directly.
        path_ = platform::windows::narrow(std::wstring_view(temp, length)) + "velmora-test-" +
                std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
        (void)platform::makeDirs(path_, 0755);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { (void)platform::removeAll(path_); }

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

inline DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesW(platform::windows::widen(path).c_str());
}

inline bool exists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// The existence check has to come first: INVALID_FILE_ATTRIBUTES has every bit set, so a missing
// file would otherwise pass as read-only.
inline bool isReadOnly(const std::string& path) {
    return exists(path) && (attributesOf(path) & FILE_ATTRIBUTE_READONLY) != 0;
}

inline void markReadOnly(const std::string& path) {
    ::SetFileAttributesW(platform::windows::widen(path).c_str(),
                         attributesOf(path) | FILE_ATTRIBUTE_READONLY);
}

}  // namespace velmora
