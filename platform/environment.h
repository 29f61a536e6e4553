#pragma once

// Shared by both backends: the environment a child is started with, minus the
// variables it must not see.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The name of an environment entry "NAME=value". A '=' in the first place is
// part of the name: Windows keeps each drive's directory as "=C:=C:\dir".
template <class Char>
std::basic_string_view<Char> variableName(std::basic_string_view<Char> entry) {
    return entry.substr(0, entry.find(Char('='), 1));
}

// The entries of `environment`, in their order, whose names match none of
// `withheld` by `sameName` (which is how the system itself finds a variable).
template <class Char, class SameName>
std::vector<std::basic_string_view<Char>> withoutVariables(
    const std::vector<std::basic_string_view<Char>>& environment,
    const std::vector<std::basic_string<Char>>& withheld, SameName sameName) {
    std::vector<std::basic_string_view<Char>> kept;
    for (std::basic_string_view<Char> entry : environment) {
        std::basic_string_view<Char> name = variableName(entry);
        bool drop = false;
        for (const std::basic_string<Char>& w : withheld) {
            drop = drop || sameName(name, std::basic_string_view<Char>(w));
        }
        if (!drop) {
            kept.push_back(entry);
        }
    }
    return kept;
}

}  // namespace velmora::platform
