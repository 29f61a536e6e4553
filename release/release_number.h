#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A release as the vendor numbers it, X.Y.Z; releases compare by their
// numbers in that order.
struct Release {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    auto operator<=>(const Release&) const = default;
    std::string text() const;
};

// "X.Y.Z": three decimal numbers below 2^32, without signs, blanks or
// leading zeros, so that each release has one spelling.
std::optional<Release> parseRelease(std::string_view text);

}  // namespace velmora
