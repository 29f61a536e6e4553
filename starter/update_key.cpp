// The starter's update key block, left as built: velmora-package fills it in
// a copy of the executable, and the launcher reads it from the file. The
// starter itself never reads it, so it is linked into the executable itself
// (a library's object that nothing refers to would be left out).

#include "release/update_key_block.h"

namespace velmora {

// Writable and externally visible, so the compiler keeps the block whole
// even though nothing in the starter reads it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
__attribute__((used)) UpdateKeyBlock velmoraUpdateKeyBlock = unfilledUpdateKeyBlock();

}  // namespace velmora
