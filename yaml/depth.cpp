/*
 * Keeps the current flow depth and its sum over the events, and refuses the document once either
 * passes its limit. The counts carry over from call to call, so a guard serves one reading and
 * must see every event in order.
 */
#include "yaml/depth.h"

#include <string>

namespace velmora {

namespace {

bool opensFlow(const yaml_event_t& event) {
    return (event.type == YAML_SEQUENCE_START_EVENT &&
            event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE) ||
           (event.type == YAML_MAPPING_START_EVENT &&
            event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
}

bool closesCollection(const yaml_event_t& event) {
    return event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT;
}

Error tooDeep(const yaml_event_t& event, const std::string& problem) {
    // libyaml counts lines from 0, people from 1.
    return Error("yaml: line " + std::to_string(event.start_mark.line + 1) + ": " + problem);
}

}  // namespace

// Block collections cannot stand inside flow ones, so while any flow
// collection is open every collection end closes a flow collection.
Status FlowNestingGuard::check(const yaml_event_t& event) {
    if (opensFlow(event)) {
        ++depth_;
        if (depth_ > kMaxDepth) {
            return tooDeep(
                event, "flow collections nested more than " + std::to_string(kMaxDepth) + " deep");
        }
    } else if (closesCollection(event) && depth_ > 0) {
        --depth_;
    }
    // Added after the depth has moved: `[[a]]` adds 1, 2, 2, 1 and 0, six in all. Outside flow
    // collections, events cost nothing.
    work_ += depth_;
    if (work_ > kMaxWork) {
        return tooDeep(event, "too much content inside deeply nested flow collections");
    }
    return {};
}

}  // namespace velmora
