// The settings-file decoder and the writer behind the settings echo, on any
// bytes: nothing may crash, leak or run away, and every record the decoder
// yields must read back unchanged from the text the writer makes of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "release/config.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

// Only !!binary content can carry bytes that are no UTF-8, and no YAML text
// can stand for those.
bool writable(const Config& c) {
    return isValidUtf8(c.Xss) && isValidUtf8(c.Xms) && isValidUtf8(c.Xmx) && isValidUtf8(c.Xmn) &&
           isValidUtf8(c.LogLevel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Config config;
    if (!decodeConfig(std::string_view(reinterpret_cast<const char*>(data), size), config).ok() ||
        !writable(config)) {
        return 0;
    }
    Config again;
    if (!decodeConfig(settingsText(config), again).ok() || !(again == config)) {
        std::abort();
    }
    return 0;
}
