#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The number forms of YAML 1.1 plain scalars. None of them accepts '_': the
// resolver decides where '_' may stand and removes it first.

// Decimal; hexadecimal after "0x", octal after "0o" or a leading "0", binary
// after "0b" (prefix letters in either case); with an optional sign.
std::optional<std::int64_t> parseSignedInteger(std::string_view text);

// The same forms with an optional "+", up to the unsigned 64-bit maximum.
std::optional<std::uint64_t> parseUnsignedInteger(std::string_view text);

// An optional sign, digits with an optional fraction or a fraction alone, then
// an optional exponent. Out of the double range it is still a float: an
// infinity of its sign.
std::optional<double> parseFloat(std::string_view text);

std::string withoutUnderscores(std::string_view text);

}  // namespace velmora
