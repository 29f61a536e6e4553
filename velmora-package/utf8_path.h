#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The tool's texts are UTF-8 on every system, whatever code page a path
// would be read in.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace velmora
