#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "yaml/document.h"
#include "yaml/resolve.h"

namespace velmora {

// A scalar node as a record field takes it: what it stands for under its tag
// (or the plain rules), the text a text field receives, and the short tag a
// type mismatch names.
struct ScalarValue {
    Resolved resolved;
    std::string text;
    std::string tag;
};

// Fails when the content does not fit its explicit standard tag. A tag this
// reader gives no meaning leaves the content as uninterpreted text.
Result<ScalarValue> scalarValue(const YamlNode& node);

// "!!name" for a tag of the YAML tag space; any other tag as it stands.
std::string shortTag(std::string_view tag);

// A value as messages quote it: beyond 10 bytes, its first 7 and "...".
std::string excerpt(std::string_view value);

}  // namespace velmora
