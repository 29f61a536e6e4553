#include "zip/inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

// ISA-L counts in 32 bits.
std::uint32_t clampedSize(std::size_t size) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// isal_inflate_init sets every field that is read before it is written, so
// the large state is not cleared first.
Inflater::Inflater() : state_(std::make_unique_for_overwrite<inflate_state>()) {
    isal_inflate_init(state_.get());
}

Inflater::~Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater& Inflater::operator=(Inflater&&) noexcept = default;

Result<Inflater::Step> Inflater::step(const unsigned char* input, std::size_t inputSize,
                                      unsigned char* output, std::size_t capacity) {
    std::uint32_t inputTaken = clampedSize(inputSize);
    std::uint32_t outputRoom = clampedSize(capacity);
    state_->next_in = const_cast<unsigned char*>(input);  // ISA-L never writes through it
    state_->avail_in = inputTaken;
    state_->next_out = output;
    state_->avail_out = outputRoom;
    if (isal_inflate(state_.get()) != ISAL_DECOMP_OK) {
        return Error("corrupt compressed data");
    }
    return Step{inputTaken - state_->avail_in, outputRoom - state_->avail_out,
                state_->block_state == ISAL_BLOCK_FINISH};
}

}  // namespace velmora
