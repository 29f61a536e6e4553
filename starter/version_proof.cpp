#include "starter/version_proof.h"

#include <utility>

#include "release/upgrade_journal.h"
#include "startup/console_line.h"

namespace velmora {

VersionProof::VersionProof(std::string root, std::chrono::milliseconds provingTime)
    : root_(std::move(root)), provingTime_(provingTime) {}

platform::Milestone VersionProof::whileRunning() const {
    return {provingTime_, [root = root_] {
                if (Status proven = markProven(root); !proven.ok()) {
                    consoleLine("version proof fail: " + proven.error().text());
                }
            }};
}

Status VersionProof::afterCleanEnd() const {
    return markProven(root_);
}

}  // namespace velmora
