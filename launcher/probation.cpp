/*
 * Takes an applied version through its starts until it is settled or put back, with the journal on
 * disk as the state its functions share. beginStart comes first and returns a binding while the
 * version is on probation. Once the starter has ended, that binding goes to
 * putBackAfterFailedStart or settleProvenStart, which act only if the journal still holds it.
 */
#include "launcher/probation.h"

#include "launcher/upgrade_journal.h"
#include "release/upgrade_journal.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

Status putBack(UpgradeJournal& journal, const std::string& reason) {
    // Printed first, so the reason is shown even if putting back fails.
    consoleLine("err:  the new version did not start: " + reason);
    return journal.putBack();
}

}  // namespace

Result<StartingVersion> beginStart(const std::string& dest) {
    UpgradeJournal journal(dest);
    Result<JournalReading> reading = journal.recover();
    if (!reading) {
        return reading.error();
    }
    if (reading->state == JournalState::proven) {
        // Proven in a start whose launcher ended after it: what was set
        // aside is of no further use.
        if (Status dropped = journal.discard(); !dropped.ok()) {
            // Not fatal: the version is proven, so the start goes on as settled.
            consoleLine("setaside remove fail: " + dropped.error().text());
        }
    }
    if (reading->state != JournalState::applied) {
        return StartingVersion();
    }
    Result<std::uint32_t> starts = journal.countStart();
    if (!starts) {
        return starts.error();
    }
    // Every start before this one ended unseen: one seen to fail is put
    // back in its own run.
    const std::uint32_t cutShort = *starts - 1;
    // With a budget of 3, the counts 1, 2 and 3 give 0, 1 and 2 cut short and the version starts;
    // the count 4 gives 3 and it is put back.
    if (cutShort < kCutShortStartBudget) {
        return StartingVersion(reading->binding);
    }
    if (Status putBackNow =
            putBack(journal, "its start was cut short " + std::to_string(cutShort) + " times");
        !putBackNow.ok()) {
        return putBackNow.error();
    }
    return StartingVersion();
}

Status putBackAfterFailedStart(const std::string& dest, const JournalBinding& started,
                               const Error& failure) {
    UpgradeJournal journal(dest);
    Result<JournalReading> reading = journal.recover();
    if (!reading) {
        return reading.error();
    }
    if (reading->state != JournalState::applied || reading->binding != started) {
        return failure;
    }
    return putBack(journal, failure.text());
}

void settleProvenStart(const std::string& dest, const JournalBinding& started) {
    const JournalReading reading = readJournal(dest);
    if (reading.state != JournalState::proven || reading.binding != started) {
        return;
    }
    if (Status dropped = UpgradeJournal(dest).discard(); !dropped.ok()) {
        consoleLine("setaside remove fail: " + dropped.error().text());
    }
}

}  // namespace velmora
