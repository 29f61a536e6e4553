#pragma once

#include <optional>

#include "base/error.h"
#include "release/upgrade_journal.h"

namespace velmora {

// Why the pending package, bound as `pending`, is refused: its version was
// put back after it failed its first start, and its task file and bytes are
// still the same, so applying it again would only fail again. None for any
// other package, which is checked and applied as usual.
std::optional<Error> refusalOf(const JournalReading& journal, const JournalBinding& pending);

}  // namespace velmora
