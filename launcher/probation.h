#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "release/upgrade_journal.h"

namespace velmora {

// Starts of a version on probation that ended without the launcher seeing
// its starter end (a kill, a power cut, a restart of the machine) before the
// previous version is put back: more than one, so that a healthy version is
// never put back because the machine was restarted while it proved itself,
// and few, so that a version whose start takes the machine down is.
inline constexpr std::uint32_t kCutShortStartBudget = 3;

// The version about to start: on probation, bound to the package that left
// it, so that a failure of its starter puts the previous version back; or
// settled (none).
using StartingVersion = std::optional<JournalBinding>;

// Before the starter runs, in the installation rooted at `dest` and under its
// lock: a version on probation has this start counted on the disk first.
// One whose starts were cut short `kCutShortStartBudget` times is put back
// at once, with an "err:" line, and the previous version starts instead.
Result<StartingVersion> beginStart(const std::string& dest);

// After the starter of the version on probation that `started` binds ended
// with `failure` before the version was proven, under the installation's
// lock: an "err:" line names the failure and the previous version is put
// back, the task file naming the package again, so that the package is
// refused from then on while its bytes are the same. `failure` itself when
// that version was proven meanwhile, or is no longer the one on probation (a
// launcher its JVM started has applied the next package since): the failure
// is then the installed version's own.
Status putBackAfterFailedStart(const std::string& dest, const JournalBinding& started,
                               const Error& failure);

// After the starter of the version on probation that `started` binds ended
// with status 0, under the installation's lock: a version its start proved
// is settled at once (its release becomes the installation's, what was set
// aside goes), so that nothing of it waits for the next start. Anything else
// is left as it stands: the next start judges it.
void settleProvenStart(const std::string& dest, const JournalBinding& started);

}  // namespace velmora
