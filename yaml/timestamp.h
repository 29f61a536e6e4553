#pragma once

#include <string_view>

namespace velmora {

// Whether a plain scalar reads as a YAML 1.1 timestamp: a calendar date as
// year-month-day (four-digit year, one- or two-digit month and day), alone or
// followed by a time of day. After 'T' or 't' the time ends with a zone ("Z"
// or a signed hours:minutes offset); after one space it has none.
bool isTimestamp(std::string_view text);

}  // namespace velmora
