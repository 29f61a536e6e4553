/*
 * Reads the upgrade journal for two purposes: to note the state of the installed version, and to
 * tell whether the pending package was already put back. Neither function marks the report as
 * failed; a refusal is returned for the caller to report.
 */
#include "velmora-package/verify_probation.h"

#include <chrono>

#include "launcher/probation.h"
#include "launcher/refused_package.h"
#include "platform/platform.h"
#include "release/upgrade_journal.h"
#include "starter/version_proof.h"

namespace velmora {

void noteProbation(VerifyReport& report, const std::string& root) {
    const JournalReading journal = readJournal(root);
    if (journal.state == JournalState::applied) {
        report.note("the installed version is on probation (starts begun: " +
                    std::to_string(journal.starts) + ", of which " +
                    std::to_string(kCutShortStartBudget) +
                    " may be cut short): it is proven once its JVM has run for " +
                    std::to_string(kProvingTime.count()) +
                    " s or ends with status 0, and put back if its starter fails first");
    } else if (journal.state == JournalState::puttingBack) {
        report.note(
            "the putting back of a failed version was cut short: the next start "
            "finishes it before anything else");
    }
}

std::optional<Error> refusalOfPending(const std::string& root, const std::string& taskContent,
                                      const std::string& packagePath) {
    const JournalReading journal = readJournal(root);
    if (journal.state != JournalState::putBack) {
        return std::nullopt;
    }
    // Hashing waits until the journal says putBack, so other states never read the package. An
    // unreadable package gives no refusal here, because checkPendingUpgrade opens it next and
    // reports that failure itself.
    Result<platform::Sha256> digest = platform::sha256File(packagePath);
    if (!digest) {
        return std::nullopt;
    }
    return refusalOf(journal, JournalBinding{taskContent, *digest});
}

}  // namespace velmora
