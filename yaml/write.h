#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

using FieldValue = std::variant<std::string, std::int64_t, bool>;

// One "key: value" line of a block mapping, ended by a line feed: a text as
// yamlScalar writes it, an integer in decimal, a boolean as true or false.
std::string mappingLine(std::string_view key, const FieldValue& value);

// A text as a YAML scalar that reads back as the same text: plain where that
// is safe, single-quoted where plain would read as YAML syntax, and
// double-quoted (with escapes) where plain would read as another type or the
// text holds characters that only escapes can carry.
std::string yamlScalar(std::string_view text);

}  // namespace velmora
