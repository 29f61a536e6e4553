#pragma once

#include <cstddef>
#include <memory>

#include "base/error.h"

struct inflate_state;

namespace velmora {

// One raw deflate stream (the form ZIP entries store) inflated with ISA-L,
// which inflates about twice as fast as zlib; fed and drained in pieces, so
// memory stays the same whatever the stream's size.
class Inflater {
  public:
    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool finished = false;  // the stream's last block is done and flushed
    };

    Inflater();
    ~Inflater();
    Inflater(Inflater&&) noexcept;
    Inflater& operator=(Inflater&&) noexcept;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Takes what it can of `input` and writes up to `capacity` bytes to
    // `output`. Input it takes without producing is kept inside for later
    // steps. Fails with "corrupt compressed data" on an invalid stream.
    Result<Step> step(const unsigned char* input, std::size_t inputSize, unsigned char* output,
                      std::size_t capacity);

  private:
    std::unique_ptr<inflate_state> state_;
};

}  // namespace velmora
