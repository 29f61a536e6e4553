#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// What a scalar stands for under the YAML 1.1 rules the settings file is read
// with.
enum class ScalarType { null, boolean, integer, unsignedInteger, floating, timestamp, text };

struct Resolved {
    ScalarType type = ScalarType::text;
    bool boolean = false;
    std::int64_t integer = 0;           // integer
    std::uint64_t unsignedInteger = 0;  // unsignedInteger: above the signed range
    double floating = 0;
};

// The value of an untagged plain scalar; the first rule that matches wins.
// Content under an explicit tag other than !!timestamp is not read as a date
// (`datesAllowed` false).
Resolved resolvePlain(std::string_view text, bool datesAllowed = true);

// The short tag of a resolved type, as type-mismatch messages name it.
std::string_view shortTagOf(ScalarType type);

}  // namespace velmora
