#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora {

// The first document of a YAML stream as a tree of the nodes that decoding a
// record from it can reach, each with the line it starts on: the root, the
// entries of the mappings a record is decoded from (the root, the sources of
// merge keys, anchored nodes) and the items of sequences among those. Other
// collections are nodes without children. An alias stays a node of its own
// that points at the node it stands for, so repeated aliases cost no memory.
struct YamlNode {
    enum class Kind { scalar, sequence, mapping, alias };

    Kind kind = Kind::scalar;
    std::string tag;                    // as written, handles expanded; empty when none
    std::string value;                  // scalar: the content; alias: the anchor's name
    bool plain = false;                 // scalar: its value is resolved by the plain rules
    std::size_t line = 0;               // 1-based, where the node or its properties start
    std::vector<std::size_t> children;  // items; for a mapping, keys and values in turn
    std::size_t target = 0;             // alias: the node it stands for
};

// A "<<" key: its value's mappings are merged where it stands.
bool isMergeKey(const YamlNode& node);

struct YamlDocument {
    // A deque, so that growing to millions of nodes never moves those already made.
    std::deque<YamlNode> nodes;  // the root first; empty when the stream holds no document

    const YamlNode& root() const { return nodes.front(); }
    // The node itself, or the one an alias stands for.
    const YamlNode& follow(std::size_t index) const;
};

// Parses `data` (UTF-8, or UTF-8/UTF-16 with a byte-order mark) up to the end
// of its first document. Errors read "yaml: " and, where the problem can be
// placed, "line N: ", then the description.
Result<YamlDocument> parseFirstDocument(std::string_view data);

}  // namespace velmora
