/*
 * Decodes a parsed YAML document into caller-owned fields. The decoder walks the root mapping with
 * an explicit stack of frames, pushing a frame for each mapping a merge key names, and hands other
 * entries to a lookup by key and a store chosen by the field's type. Two kinds of problem take
 * different paths: type mismatches are collected and reported together at the end, while invalid
 * scalars and invalid merges return at once. Fields are written as the walk proceeds, so those
 * already reached stay changed when an error is returned.
 */
#include "yaml/record.h"

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "yaml/document.h"
#include "yaml/scalar.h"

namespace velmora {

namespace {

// The type names of the alternatives of FieldTarget, in order.
constexpr std::string_view kTargetTypes[] = {"string", "int", "bool"};

// Drops the fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN, infinities and results
// outside the signed 64-bit range give nothing, because casting them would be undefined behaviour.
std::optional<std::int64_t> truncated(double value) {
    // -2^63 and 2^63 are exact as doubles, so the range test is exact too.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(value)) {
        return {};
    }
    const double whole = std::trunc(value);
    if (whole < -kLimit || whole >= kLimit) {
        return {};
    }
    return static_cast<std::int64_t>(whole);
}

// A text field takes any scalar as its text, so an unquoted 010 arrives as "010" and not as 8;
// null becomes empty text.
bool store(std::string& field, const ScalarValue& value) {
    field = value.resolved.type == ScalarType::null ? std::string() : value.text;
    return true;
}

// An unsignedInteger result lies above the signed range and matches no branch, so it counts as a
// mismatch, as do text, booleans and timestamps. On a mismatch the field keeps its value.
bool store(std::int64_t& field, const ScalarValue& value) {
    const Resolved& r = value.resolved;
    std::optional<std::int64_t> number;
    if (r.type == ScalarType::null) {
        number = 0;
    } else if (r.type == ScalarType::integer) {
        number = r.integer;
    } else if (r.type == ScalarType::floating) {
        number = truncated(r.floating);
    }
    if (number) {
        field = *number;
    }
    return number.has_value();
}

// Null stores false. Numbers are refused, so 1 is a mismatch and not true.
bool store(bool& field, const ScalarValue& value) {
    const Resolved& r = value.resolved;
    if (r.type != ScalarType::null && r.type != ScalarType::boolean) {
        return false;
    }
    field = r.type == ScalarType::boolean && r.boolean;
    return true;
}

std::string collectionTag(const YamlNode& node) {
    if (!node.tag.empty()) {
        return shortTag(node.tag);
    }
    return node.kind == YamlNode::Kind::sequence ? "!!seq" : "!!map";
}

// One mapping whose keys are being applied. `node` is a mapping or, when a
// merge key names it, possibly an alias of one or something invalid: that is
// only examined when its turn comes, so problems surface in decoding order.
struct Frame {
    std::size_t node;
    // Meaningful only once `entered` is set: the mapping itself, with an alias already resolved.
    std::size_t mapping = 0;
    // Index into the mapping's children; it moves by two because keys and values alternate.
    std::size_t next = 0;
    bool entered = false;
};

// Holds references to the document and the field list, so both must outlive it. One instance
// serves one decode() call: the collected mismatches are not cleared, and an early error leaves
// marks in `expanding_`.
class Decoder {
  public:
    Decoder(const YamlDocument& document, const std::vector<RecordField>& fields,
            std::string_view recordType)
        : doc_(document),
          fields_(fields),
          recordType_(recordType),
          expanding_(document.nodes.size(), false) {}

    Status decode();

  private:
    Status decodeMapping(std::size_t root);
    Status enter(Frame& frame);
    void leave(const Frame& frame);
    Status decodeEntry(std::size_t key, std::size_t value);
    const RecordField* fieldNamed(std::string_view key) const;
    void zeroFields() const;
    Status assign(const RecordField& field, std::size_t value);
    void mismatch(const YamlNode& node, std::string_view tag, std::string_view into);
    Status result() const;

    const YamlDocument& doc_;
    const std::vector<RecordField>& fields_;
    std::string_view recordType_;
    std::vector<bool> expanding_;  // alias nodes whose mapping is being merged right now
    std::vector<std::string> mismatches_;
};

Status Decoder::decode() {
    // A stream without a document leaves the fields alone, unlike a null document, which zeroes
    // them.
    if (doc_.nodes.empty()) {
        return {};
    }
    const YamlNode& root = doc_.follow(0);
    if (root.kind == YamlNode::Kind::mapping) {
        if (Status failed = decodeMapping(0); !failed.ok()) {
            return failed;
        }
    } else if (root.kind == YamlNode::Kind::sequence) {
        mismatch(root, collectionTag(root), recordType_);
    } else {
        Result<ScalarValue> value = scalarValue(root);
        if (!value) {
            return value.error();
        }
        if (value->resolved.type == ScalarType::null) {
            zeroFields();
        } else {
            mismatch(root, value->tag, recordType_);
        }
    }
    return result();
}

// A merge key applies the mappings it names where it stands: they are
// decoded in full, the last of a list first so that earlier ones win, before
// the keys that follow it.
Status Decoder::decodeMapping(std::size_t root) {
    // A stack of frames in place of recursion, so long chains of merges do not use up the call
    // stack.
    std::vector<Frame> frames{Frame{root}};
    while (!frames.empty()) {
        if (!frames.back().entered) {
            if (Status failed = enter(frames.back()); !failed.ok()) {
                return failed;
            }
        }
        Frame& top = frames.back();
        const std::vector<std::size_t>& entries = doc_.nodes[top.mapping].children;
        if (top.next >= entries.size()) {
            leave(top);
            frames.pop_back();
            continue;
        }
        const std::size_t key = entries[top.next];
        const std::size_t value = entries[top.next + 1];
        // Advance before any push: push_back may reallocate `frames` and leave `top` dangling.
        // `entries` stays valid because it belongs to the document.
        top.next += 2;
        if (!isMergeKey(doc_.nodes[key])) {
            if (Status failed = decodeEntry(key, value); !failed.ok()) {
                return failed;
            }
        } else if (doc_.nodes[value].kind == YamlNode::Kind::sequence) {
            // Pushed in list order, so the last item is on top and is decoded first. For [*a, *b],
            // b is applied and then a, whose values overwrite b's.
            for (std::size_t item : doc_.nodes[value].children) {
                frames.push_back(Frame{item});
            }
        } else {
            // An alias is pushed unresolved. If it stands for a sequence, enter() rejects it: only
            // a sequence written in place is expanded.
            frames.push_back(Frame{value});
        }
    }
    return {};
}

Status Decoder::enter(Frame& frame) {
    const YamlNode& node = doc_.nodes[frame.node];
    const std::string where = "yaml: line " + std::to_string(node.line) + ": ";
    if (node.kind == YamlNode::Kind::mapping) {
        frame.mapping = frame.node;
    } else if (node.kind == YamlNode::Kind::alias &&
               doc_.nodes[node.target].kind == YamlNode::Kind::mapping) {
        // Meeting the same alias node while its mapping is still being merged means a cycle, which
        // would otherwise push frames without end. The mark is on the alias and not its target, so
        // two separate aliases may name one anchor.
        if (expanding_[frame.node]) {
            return Error(where + "anchor '" + node.value + "' value contains itself");
        }
        expanding_[frame.node] = true;
        frame.mapping = node.target;
    } else {
        return Error(where + "map merge requires map or sequence of maps as the value");
    }
    frame.entered = true;
    return {};
}

// Clears the mark so that the same alias can be merged again later, for example when two merged
// mappings both lead to it.
void Decoder::leave(const Frame& frame) {
    if (doc_.nodes[frame.node].kind == YamlNode::Kind::alias) {
        expanding_[frame.node] = false;
    }
}

// Keys that are not scalars are skipped along with their values. The value of an unknown key is
// not examined either, so a bad tag there goes unreported, but the key itself must still be a
// valid scalar.
Status Decoder::decodeEntry(std::size_t key, std::size_t value) {
    const YamlNode& keyNode = doc_.follow(key);
    if (keyNode.kind != YamlNode::Kind::scalar) {
        return {};
    }
    Result<ScalarValue> name = scalarValue(keyNode);
    if (!name) {
        return name.error();
    }
    const RecordField* field =
        fieldNamed(name->resolved.type == ScalarType::null ? "" : name->text);
    return field != nullptr ? assign(*field, value) : Status();
}

// The first field with the key wins. A key repeated in the document is assigned each time, so the
// last one decoded stays.
const RecordField* Decoder::fieldNamed(std::string_view key) const {
    for (const RecordField& field : fields_) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

void Decoder::zeroFields() const {
    for (const RecordField& field : fields_) {
        std::visit([](auto* target) { *target = {}; }, field.target);
    }
}

// Aliases are followed first, so a mismatch names the line of the anchored node and not that of
// the alias.
Status Decoder::assign(const RecordField& field, std::size_t value) {
    const YamlNode& node = doc_.follow(value);
    // The variant's index selects the name, so kTargetTypes must keep the order of FieldTarget.
    const std::string_view into = kTargetTypes[field.target.index()];
    if (node.kind != YamlNode::Kind::scalar) {
        mismatch(node, collectionTag(node), into);
        return {};
    }
    Result<ScalarValue> scalar = scalarValue(node);
    if (!scalar) {
        return scalar.error();
    }
    if (!std::visit([&](auto* target) { return store(*target, *scalar); }, field.target)) {
        mismatch(node, scalar->tag, into);
    }
    return {};
}

void Decoder::mismatch(const YamlNode& node, std::string_view tag, std::string_view into) {
    std::string entry = "line " + std::to_string(node.line) + ": cannot unmarshal ";
    entry += tag;
    if (node.kind == YamlNode::Kind::scalar) {
        entry += " `" + excerpt(node.value) + "`";
    }
    entry += " into ";
    entry += into;
    mismatches_.push_back(std::move(entry));
}

Status Decoder::result() const {
    if (mismatches_.empty()) {
        return {};
    }
    std::string text = "yaml: unmarshal errors:";
    for (const std::string& entry : mismatches_) {
        text += "\n  " + entry;
    }
    return Error(text);
}

}  // namespace

// The decoder borrows `document`, which lives until this function returns.
Status decodeRecord(std::string_view data, const std::vector<RecordField>& fields,
                    std::string_view recordType) {
    Result<YamlDocument> document = parseFirstDocument(data);
    if (!document) {
        return document.error();
    }
    return Decoder(*document, fields, recordType).decode();
}

}  // namespace velmora
