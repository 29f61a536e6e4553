// Windows backend: conversions between the system's UTF-8 and Windows' UTF-16.

#include "platform/windows/text.h"

#include "platform/windows/long_path.h"

#include <windows.h>

namespace velmora::platform::windows {

std::wstring widen(std::string_view utf8) {
    // Both conversion calls treat a size of zero as an error, so empty text returns early.
    if (utf8.empty()) {
        return {};
    }
    int size = static_cast<int>(utf8.size());
    // The first call only measures, the second fills. The explicit size means that no terminator
    // is counted and a NUL inside is converted like any other character.
    int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

std::wstring widePath(std::string_view utf8) {
    std::wstring wide = widen(utf8.empty() ? std::string() : extendedPath(utf8));
    // Runs on the finished wide text, so "a\0b" ends up as "a|b" with its length unchanged.
    for (wchar_t& c : wide) {
        if (c == L'\0') {
            c = L'|';
        }
    }
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    int size = static_cast<int>(utf16.size());
    // Measured in bytes, not characters: a single UTF-16 unit such as U+00E9 needs two.
    int length =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace velmora::platform::windows
