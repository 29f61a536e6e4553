#pragma once

#include "release/packaging/block.h"

namespace velmora {

// A filled block for `packaging`, its password sealed with `salt`. Only the
// packaging tool links this: see encoder.cpp.
PackagingBlock encodePackagingBlock(const Packaging& packaging, const PackagingSalt& salt);

}  // namespace velmora
