#include "starter/version_proof.h"

namespace velmora {

// A JVM that cannot run this version (a runtime that does not start, a key
// that does not open the application, settings the application refuses, a
// port it cannot bind) ends within seconds of its start, and the service's
// own start on a slow edge machine is over well within half a minute. A
// minute covers that with room to spare, while keeping short the window in
// which a restart of the machine costs the version one of its tries.
const std::chrono::seconds kProvingTime{60};

}  // namespace velmora
