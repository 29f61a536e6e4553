#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace velmora {

// Where the value of one key goes: a text, a signed 64-bit integer or a
// boolean field of the caller's record.
using FieldTarget = std::variant<std::string*, std::int64_t*, bool*>;

struct RecordField {
    std::string_view key;
    FieldTarget target;
};

// Decodes the first YAML document of `data` onto `fields` by key names
// (exact, case-sensitive); a field whose key is absent keeps its value, and a
// null document sets every field to its zero value. A value of the wrong kind
// does not stop the decoding: every one is listed in a single error at the
// end, a whole document of the wrong kind naming `recordType`. A syntax error
// stops it at once.
Status decodeRecord(std::string_view data, const std::vector<RecordField>& fields,
                    std::string_view recordType);

}  // namespace velmora
