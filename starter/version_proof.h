#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace velmora {

// How long the JVM of a newly applied version must run before the version
// counts as proven; defined once for the shipped starter (proving_time.cpp).
extern const std::chrono::seconds kProvingTime;

// The proof of a newly applied version, written by the starter of the
// installation rooted at `root` while its JVM runs: once the JVM has run for
// `provingTime`, or when it ends with status 0 sooner. Until then the
// launcher keeps the previous version to put back. Nothing to do for a
// version that is not on probation.
class VersionProof {
  public:
    VersionProof(std::string root, std::chrono::milliseconds provingTime);

    // Proves the version while the JVM still runs at the proving time. A
    // failure there is printed and the JVM goes on: the proof is tried again
    // when the JVM ends with status 0.
    platform::Milestone whileRunning() const;
    // Proves the version after a JVM that ended with status 0.
    Status afterCleanEnd() const;

  private:
    std::string root_;
    std::chrono::milliseconds provingTime_;
};

}  // namespace velmora
