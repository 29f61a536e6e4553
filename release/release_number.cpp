#include "release/release_number.h"

#include <array>

namespace velmora {

namespace {

std::optional<std::uint32_t> parseNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) {
        return {};
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return {};
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return {};
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string Release::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<Release> parseRelease(std::string_view text) {
    std::array<std::uint32_t, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::size_t dot = i + 1 < numbers.size() ? text.find('.') : text.size();
        if (dot == std::string_view::npos) {
            return {};
        }
        std::optional<std::uint32_t> number = parseNumber(text.substr(0, dot));
        if (!number) {
            return {};
        }
        numbers[i] = *number;
        text.remove_prefix(dot == text.size() ? dot : dot + 1);
    }
    return Release{numbers[0], numbers[1], numbers[2]};
}

}  // namespace velmora
