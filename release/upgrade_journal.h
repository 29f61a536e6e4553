#pragma once

// The journal of one upgrade, as the launcher, the starter and the vendor's
// tool read it. It lives in `version/setaside` below the installation root,
// a folder no package writes: the file `journal` there, and beside it the
// files the upgrade replaced, kept until the new version is proven or put
// back.
//
// Every change of state is written to a new file, synced, renamed over
// `journal` and the folder synced before it returns, so after a kill or a
// power cut at any moment a reader finds either the state before the change
// or the state after it, never a mix, and never a state that is ahead of the
// files it speaks of:
//   set aside    written before the first file is moved aside; the
//                extraction may be under way. The files it names as
//                replaced lie aside or still in place, none lost.
//   applied      written once the extraction is on the disk, before the task
//                file goes: the new version is on probation, what was
//                replaced still lies aside. `starts` counts the starts begun.
//   proven       written by the starter once the new version has proven
//                itself; the originals may go.
//   putting back the previous version is being restored: a later start
//                finishes that, whatever the task file says.
//   put back     the previous version stands again, the task file was made
//                again with its bytes; only the journal is left, so that the
//                same package is refused while its bytes are the same.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// The journal's folder, below `version`.
inline constexpr const char* kJournalFolder = "setaside";

// The package an upgrade belongs to: the task file's whole content, byte for
// byte, and the digest of the package it named. A journal speaks for the
// pending package only when both match.
struct JournalBinding {
    std::string taskContent;
    platform::Sha256 packageDigest{};

    bool operator==(const JournalBinding&) const = default;
};

enum class JournalState {
    none,  // no journal: nothing of an upgrade is kept
    setAside,
    applied,
    proven,
    puttingBack,
    putBack,
    unreadable,  // something stands there that is no whole journal
};

struct JournalReading {
    JournalState state = JournalState::none;
    JournalBinding binding;    // in every state but none and unreadable
    std::uint32_t starts = 0;  // the starts begun for the applied version
    std::string reason;        // unreadable: why, a short lower-case phrase
};

// The journal of the installation rooted at `root`, as it stands on the
// disk. Never fails: what cannot be read is reported as unreadable, with the
// reason.
JournalReading readJournal(const std::string& root);

// Marks the applied version proven, on the disk when it returns; nothing to
// do when no version is on probation (any state but applied). Called by the
// starter once its JVM has proven the version.
Status markProven(const std::string& root);

}  // namespace velmora
