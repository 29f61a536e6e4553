#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// PEM, the text form of DER that key files take: base64 between a
// "-----BEGIN <label>-----" and an "-----END <label>-----" line.
std::string pemOf(std::string_view label, std::string_view der);

// The DER between the first BEGIN line of `label` and its END line, in a
// text that may hold other blocks around it; none where there is no such
// block or its base64 is not exact.
std::optional<std::string> derOfPem(std::string_view text, std::string_view label);

}  // namespace velmora
