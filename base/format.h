#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The %q form of a text: double quotes around it, with backslashes, quotes
// and control characters escaped, so that a path with odd bytes stays readable
// and unambiguous inside a message.
std::string quoted(std::string_view text);

// "exit status N": decimal below 65536, "0x" and lower-case hex above, as
// Windows NTSTATUS-style codes are easier to recognise that way.
std::string exitStatusText(std::uint32_t status);

}  // namespace velmora
