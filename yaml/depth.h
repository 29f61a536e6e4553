#pragma once

#include <yaml.h>

#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace velmora {

// libyaml's scanner walks every open flow collection for each token it reads,
// so its time grows with the flow nesting depth times the length of what is
// nested: a config.yaml of one line, `x: [[[...`, takes minutes. The guard
// follows the reader's events and stops the reading while that cost is still
// small; the scanner never runs more than a line (at most 1024 characters)
// ahead of the events, so what it has read by then is bounded too. Quoted
// scalars, comments and block scalars give no events of their own, so
// brackets inside them never count.
class FlowNestingGuard {
  public:
    // Deeper flow nesting is refused outright; settings need a level or two.
    static constexpr std::size_t kMaxDepth = 10'000;
    // The sum of the flow depth at every event, the measure of the scanner's
    // work: a single nest of kMaxDepth levels uses two thirds of it, and it
    // is spent in a fraction of a second.
    static constexpr std::uint64_t kMaxWork = 150'000'000;

    // Accounts for one event; an error names the event's line.
    Status check(const yaml_event_t& event);

  private:
    std::size_t depth_ = 0;
    std::uint64_t work_ = 0;
};

}  // namespace velmora
