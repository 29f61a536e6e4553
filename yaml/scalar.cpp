/*
 * Gives a scalar node its value, its text and the short tag used in messages. Untagged nodes
 * follow the plain rules or, when not plain, are text; !!binary is decoded; the other standard
 * tags apart from !!str must agree with what the content resolves to.
 */
#include "yaml/scalar.h"

#include <optional>

#include "yaml/binary.h"

namespace velmora {

namespace {

constexpr std::string_view kTagSpace = "tag:yaml.org,2002:";

std::optional<ScalarType> standardType(std::string_view tag) {
    const std::pair<std::string_view, ScalarType> kTypes[] = {
        {"!!str", ScalarType::text},       {"!!null", ScalarType::null},
        {"!!bool", ScalarType::boolean},   {"!!int", ScalarType::integer},
        {"!!float", ScalarType::floating}, {"!!timestamp", ScalarType::timestamp},
    };
    for (const auto& [name, type] : kTypes) {
        if (name == tag) {
            return type;
        }
    }
    return {};
}

// Both integer types answer to !!int, so they count as one when compared with a tag.
ScalarType tagType(ScalarType type) {
    return type == ScalarType::unsignedInteger ? ScalarType::integer : type;
}

// Integer content tagged as !!float is that number as a float.
Resolved asFloat(Resolved r) {
    if (r.type == ScalarType::integer) {
        r.floating = static_cast<double>(r.integer);
        r.type = ScalarType::floating;
    } else if (r.type == ScalarType::unsignedInteger) {
        r.floating = static_cast<double>(r.unsignedInteger);
        r.type = ScalarType::floating;
    }
    return r;
}

std::string linePrefix(const YamlNode& node) {
    return "yaml: line " + std::to_string(node.line) + ": ";
}

// The content is resolved even if the scalar was quoted, so !!int "5" is the integer 5. Likewise
// !!float 5 passes as 5.0, while !!int abc fails, naming !!str as what was found.
Result<ScalarValue> typedValue(const YamlNode& node, const std::string& tag, ScalarType type) {
    Resolved r = resolvePlain(node.value, type == ScalarType::timestamp);
    if (type == ScalarType::floating) {
        r = asFloat(r);
    }
    if (tagType(r.type) != type) {
        return Error(linePrefix(node) + "cannot decode " + std::string(shortTagOf(r.type)) + " `" +
                     excerpt(node.value) + "` as a " + tag);
    }
    return ScalarValue{r, node.value, tag};
}

}  // namespace

// "tag:yaml.org,2002:int" becomes "!!int". A tag shorter than the prefix is harmless, as substr
// stops at its end.
std::string shortTag(std::string_view tag) {
    if (tag.substr(0, kTagSpace.size()) == kTagSpace) {
        return "!!" + std::string(tag.substr(kTagSpace.size()));
    }
    return std::string(tag);
}

// "hello world" has 11 bytes and becomes "hello w...".
std::string excerpt(std::string_view value) {
    if (value.size() > 10) {
        return std::string(value.substr(0, 7)) + "...";
    }
    return std::string(value);
}

Result<ScalarValue> scalarValue(const YamlNode& node) {
    if (node.tag.empty()) {
        // Only a plain scalar is interpreted: 5 is an integer, but "5" in quotes is text.
        Resolved r = node.plain ? resolvePlain(node.value) : Resolved{};
        return ScalarValue{r, node.value, std::string(shortTagOf(r.type))};
    }
    const std::string tag = shortTag(node.tag);
    if (tag == "!!binary") {
        std::optional<std::string> bytes = decodeBase64(node.value);
        if (!bytes) {
            return Error(linePrefix(node) + "!!binary value contains invalid base64 data");
        }
        // The text is the decoded bytes, and the default Resolved marks it as text, so number and
        // boolean fields refuse it.
        return ScalarValue{Resolved{}, *bytes, tag};
    }
    std::optional<ScalarType> type = standardType(tag);
    // Under !!str even ~ or 12 stays text, as resolvePlain is not called.
    if (!type || *type == ScalarType::text) {
        return ScalarValue{Resolved{}, node.value, tag};
    }
    return typedValue(node, tag, *type);
}

}  // namespace velmora
