#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace velmora {

// Starts of a version on probation that ended without the launcher seeing
// its starter end (a kill, a power cut, a restart of the machine) before the
// previous version is put back: more than one, so that a healthy version is
// never put back because the machine was restarted while it proved itself,
// and few, so that a version whose start takes the machine down is.
inline constexpr std::uint32_t kCutShortStartBudget = 3;

// Whether the version about to start is on probation, so that a failure of
// its starter puts the previous version back.
enum class StartKind { settled, onProbation };

// Before the starter runs, in the installation rooted at `dest` and under its
// lock: a version on probation has this start counted on the disk first.
// One whose starts were cut short `kCutShortStartBudget` times is put back
// at once, with an "err:" line, and the previous version starts instead.
Result<StartKind> beginStart(const std::string& dest);

// After the starter of a version on probation ended with `failure` before
// the version was proven, under the installation's lock: an "err:" line
// names the failure and the previous version is put back, the task file
// naming the package again, so that the package is refused from then on
// while its bytes are the same. `failure` itself when the version was proven
// meanwhile: it is then the installed version's own.
Status putBackAfterFailedStart(const std::string& dest, const Error& failure);

}  // namespace velmora
