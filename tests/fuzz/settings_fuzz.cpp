// The settings-file decoder and the writer behind the settings echo, on any
// bytes: nothing may crash, leak or run away, and every record the decoder
// yields must read back unchanged from the text the writer makes of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "starter/yaml_config.h"
#include "starter/yaml_write.h"

namespace {

// Only !!binary content can carry bytes that are no UTF-8, and no YAML text
// can stand for those.
bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        const auto second = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool writable(const Config& c) {
    return isUtf8(c.Xss) && isUtf8(c.Xms) && isUtf8(c.Xmx) && isUtf8(c.Xmn) && isUtf8(c.LogLevel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Config config;
    if (decodeConfig(std::string_view(reinterpret_cast<const char*>(data), size), config) ||
        !writable(config)) {
        return 0;
    }
    Config again;
    if (decodeConfig(settingsText(config), again) || !(again == config)) {
        std::abort();
    }
    return 0;
}
