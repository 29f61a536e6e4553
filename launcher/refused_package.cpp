/*
 * Matches a pending package against the journal: only the put-back state together with an equal
 * binding gives a refusal.
 */
#include "launcher/refused_package.h"

namespace velmora {

std::optional<Error> refusalOf(const JournalReading& journal, const JournalBinding& pending) {
    if (journal.state != JournalState::putBack || journal.binding != pending) {
        return std::nullopt;
    }
    return Error(
        "this package's version did not start and was put back; it is refused while its bytes "
        "are the same");
}

}  // namespace velmora
