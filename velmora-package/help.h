#pragma once

#include <string>
#include <string_view>

#include "velmora-package/arguments.h"

namespace velmora {

// The tool's help is read in terminals of 80 columns: every line it writes
// fits them, long texts wrapping under their own start.
inline constexpr std::size_t kHelpWidth = 80;

// `lead` followed by `text`, wrapped at spaces outside brackets (so that a
// usage's `[--starter STARTER --password-file FILE]` stays whole), its
// further lines starting at column `indent`.
std::string wrapped(std::string_view lead, std::string_view text, std::size_t indent);

// `text` with spaces up to `column`, and one at least.
std::string padded(std::string text, std::size_t column);

// One line or more per option, its name and value first, then what it does.
std::string optionLines(ArgumentRules options);

}  // namespace velmora
