#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The bytes of a !!binary scalar: standard base64 with padding. Line breaks
// may stand anywhere, as a literal block scalar keeps them.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace velmora
