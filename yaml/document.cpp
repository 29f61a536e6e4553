#include "yaml/document.h"

#include <yaml.h>

#include <unordered_map>
#include <utility>

#include "yaml/depth.h"
#include "yaml/scalar.h"

namespace velmora {

namespace {

// More nodes than this brought in by aliases is no settings file but an
// attempt to exhaust time or memory ("billion laughs"); real files stay far
// below it.
constexpr std::size_t kMaxAliasExpansion = 1'000'000;

class Parser {
  public:
    explicit Parser(std::string_view data) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size());
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool next(yaml_event_t* event) { return yaml_parser_parse(&parser_, event) != 0; }
    const yaml_parser_t& state() const { return parser_; }

  private:
    yaml_parser_t parser_{};
};

class Event {
  public:
    Event() = default;
    ~Event() { yaml_event_delete(&event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    yaml_event_t* get() { return &event_; }

  private:
    yaml_event_t event_{};
};

std::string text(const yaml_char_t* s) {
    return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::size_t lineOf(const yaml_event_t& event) {
    return event.start_mark.line + 1;
}

YamlNode makeNode(YamlNode::Kind kind, const yaml_event_t& event, const yaml_char_t* tag) {
    YamlNode node;
    node.kind = kind;
    node.tag = text(tag);
    node.line = lineOf(event);
    return node;
}

// The characters the reader sees in `data` (what its marks count), without
// the byte-order mark.
std::size_t characterCount(std::string_view data) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    if (data.size() >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::size_t count = 0;
        for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
            unsigned unit = little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
            count += (unit & 0xFC00) == 0xDC00 ? 0 : 1;
        }
        return count;
    }
    std::size_t start = data.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    std::size_t count = 0;
    for (std::size_t i = start; i < data.size(); ++i) {
        count += (byte(i) & 0xC0) == 0x80 ? 0 : 1;
    }
    return count;
}

// The reader's own description, on the line where the problem lies. A
// problem noticed only at the end of the input (an unclosed quote or
// bracket) is placed where the unfinished construct began.
Error syntaxError(const yaml_parser_t& parser, std::string_view data) {
    const std::string problem = parser.problem != nullptr ? parser.problem : "out of memory";
    if (parser.error != YAML_SCANNER_ERROR && parser.error != YAML_PARSER_ERROR) {
        return Error("yaml: " + problem);
    }
    const bool atEnd = parser.problem_mark.index >= characterCount(data);
    const yaml_mark_t& mark =
        atEnd && parser.context != nullptr ? parser.context_mark : parser.problem_mark;
    return Error("yaml: line " + std::to_string(mark.line + 1) + ": " + problem);
}

// Builds the nodes that decoding a record can reach, and passes over the
// rest: a 10 MB list under a key no record has would otherwise cost hundreds
// of megabytes of nodes that nothing reads. Reached are the root, the entries
// of every mapping a record is decoded from (a mapping at the root, a merge
// key's sources, any anchored node, which an alias can make one) and the
// items of every sequence among them; the contents of other collections are
// not. Weights
// are counted over everything, stored or not, so aliasing is judged the same.
class Builder {
  public:
    Status add(const yaml_event_t& event);
    YamlDocument take() { return std::move(doc_); }

  private:
    static constexpr std::size_t kNotStored = static_cast<std::size_t>(-1);

    struct Open {
        std::size_t index = kNotStored;
        bool childrenNeeded = false;
        bool mapping = false;
        bool nextIsKey = true;        // mapping: the next child is a key
        bool mergeValueNext = false;  // mapping: the last key was a merge key
        std::size_t weight = 1;       // the node and, so far, everything below it
    };

    bool parentNeedsChildren() const { return open_.empty() || open_.back().childrenNeeded; }
    bool isMergeValue() const {
        return !open_.empty() && open_.back().mapping && !open_.back().nextIsKey &&
               open_.back().mergeValueNext;
    }
    std::size_t store(YamlNode node, const yaml_char_t* anchor);
    void finished(std::size_t index, std::size_t weight);
    void open(YamlNode::Kind kind, const yaml_event_t& event, const yaml_char_t* tag,
              const yaml_char_t* anchor);
    void close();
    Status addScalar(const yaml_event_t& event);
    Status addAlias(const yaml_event_t& event);

    YamlDocument doc_;
    std::vector<Open> open_;
    // How many nodes each stored node would hold with its aliases expanded;
    // 0 while the node is still open.
    std::vector<std::size_t> weight_;
    std::unordered_map<std::string, std::size_t> anchors_;
    std::size_t aliasExpansion_ = 0;
};

Status Builder::add(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_SCALAR_EVENT:
            return addScalar(event);
        case YAML_SEQUENCE_START_EVENT:
            open(YamlNode::Kind::sequence, event, event.data.sequence_start.tag,
                 event.data.sequence_start.anchor);
            return {};
        case YAML_MAPPING_START_EVENT:
            open(YamlNode::Kind::mapping, event, event.data.mapping_start.tag,
                 event.data.mapping_start.anchor);
            return {};
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            close();
            return {};
        case YAML_ALIAS_EVENT:
            return addAlias(event);
        default:
            return {};
    }
}

// Stores `node` below the open collection that reads its children; an
// anchored node below one that does not is stored on its own, for its aliases.
std::size_t Builder::store(YamlNode node, const yaml_char_t* anchor) {
    const std::size_t index = doc_.nodes.size();
    doc_.nodes.push_back(std::move(node));
    weight_.push_back(0);
    if (!open_.empty() && open_.back().childrenNeeded) {
        doc_.nodes[open_.back().index].children.push_back(index);
    }
    // A later anchor of the same name takes over from here on.
    if (anchor != nullptr) {
        anchors_[text(anchor)] = index;
    }
    return index;
}

// A node is complete: its weight counts in its parent's, and a key of a
// mapping that records are decoded from says whether a merge source follows.
void Builder::finished(std::size_t index, std::size_t weight) {
    if (index != kNotStored) {
        weight_[index] = weight;
    }
    if (open_.empty()) {
        return;
    }
    Open& parent = open_.back();
    parent.weight += weight;
    if (!parent.mapping) {
        return;
    }
    if (parent.nextIsKey) {
        parent.mergeValueNext = index != kNotStored && isMergeKey(doc_.nodes[index]);
    }
    parent.nextIsKey = !parent.nextIsKey;
}

Status Builder::addScalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    if (!parentNeedsChildren() && s.anchor == nullptr) {
        finished(kNotStored, 1);
        return {};
    }
    YamlNode node = makeNode(YamlNode::Kind::scalar, event, s.tag);
    node.value.assign(reinterpret_cast<const char*>(s.value), s.length);
    node.plain = s.plain_implicit != 0;
    finished(store(std::move(node), s.anchor), 1);
    return {};
}

void Builder::open(YamlNode::Kind kind, const yaml_event_t& event, const yaml_char_t* tag,
                   const yaml_char_t* anchor) {
    Open opened;
    opened.mapping = kind == YamlNode::Kind::mapping;
    const bool parentNeeds = parentNeedsChildren();
    if (parentNeeds || anchor != nullptr) {
        const bool itemOfReadSequence = parentNeeds && !open_.empty() && !open_.back().mapping;
        const bool rootMapping = open_.empty() && opened.mapping;
        opened.childrenNeeded =
            rootMapping || anchor != nullptr || itemOfReadSequence || isMergeValue();
        opened.index = store(makeNode(kind, event, tag), anchor);
    }
    open_.push_back(opened);
}

void Builder::close() {
    const Open closed = open_.back();
    open_.pop_back();
    finished(closed.index, closed.weight);
}

Status Builder::addAlias(const yaml_event_t& event) {
    const std::string name = text(event.data.alias.anchor);
    auto found = anchors_.find(name);
    if (found == anchors_.end()) {
        return Error("yaml: line " + std::to_string(lineOf(event)) + ": unknown anchor '" + name +
                     "' referenced");
    }
    // An alias inside the node it names adds nothing here: the decoder
    // refuses to follow such a cycle.
    const std::size_t weight = weight_[found->second] == 0 ? 1 : weight_[found->second];
    aliasExpansion_ += weight;
    if (aliasExpansion_ > kMaxAliasExpansion) {
        return Error("yaml: document contains excessive aliasing");
    }
    if (!parentNeedsChildren()) {
        finished(kNotStored, weight);
        return {};
    }
    YamlNode node = makeNode(YamlNode::Kind::alias, event, nullptr);
    node.value = name;
    node.target = found->second;
    finished(store(std::move(node), nullptr), weight);
    return {};
}

}  // namespace

bool isMergeKey(const YamlNode& node) {
    return node.kind == YamlNode::Kind::scalar && node.value == "<<" &&
           ((node.tag.empty() && node.plain) || shortTag(node.tag) == "!!merge");
}

const YamlNode& YamlDocument::follow(std::size_t index) const {
    const YamlNode& node = nodes[index];
    return node.kind == YamlNode::Kind::alias ? nodes[node.target] : node;
}

Result<YamlDocument> parseFirstDocument(std::string_view data) {
    Parser parser(data);
    FlowNestingGuard guard;
    Builder builder;
    for (;;) {
        Event event;
        if (!parser.next(event.get()) || event.get()->type == YAML_NO_EVENT) {
            return syntaxError(parser.state(), data);
        }
        switch (event.get()->type) {
            case YAML_STREAM_END_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                return builder.take();
            default:
                if (Status failed = guard.check(*event.get()); !failed.ok()) {
                    return failed.error();
                }
                if (Status failed = builder.add(*event.get()); !failed.ok()) {
                    return failed.error();
                }
        }
    }
}

}  // namespace velmora
