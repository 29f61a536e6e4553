// The proving time of a starter built for tests only: long enough for a JVM
// that fails at once to end before it, short enough for a test to wait for a
// proof made while the JVM runs.

#include "starter/version_proof.h"

namespace velmora {

const std::chrono::seconds kProvingTime{3};

}  // namespace velmora
