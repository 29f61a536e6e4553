// The upgrade launcher: applies a pending version package over the
// installation root, then hands over to the service starter on this console.
// Every place where it can stop is a stopOnError here.

#include "base/path.h"
#include "launcher/version_step.h"
#include "platform/platform.h"
#include "startup/bootstrap.h"
#include "startup/child.h"
#include "startup/fatal_stop.h"
#include "startup/installation_lock.h"
#include "startup/quick_edit.h"

namespace velmora {

namespace {

// Alone in the installation, so that no running instance has its files
// replaced under it. The lock goes before the starter runs, which takes it
// for itself.
void applyVersionAlone(const std::string& exeDir) {
    const Result<InstallationLock> lock = lockInstallation(".", kInstanceWait);
    stopOnError(lock.status());
    stopOnError(checkAndUnzipVersionFile(exeDir));
}

}  // namespace

void launch() {
    const Result<std::string> exeDir = bootstrapConsole();
    stopOnError(exeDir.status());
    applyVersionAlone(*exeDir);
    disableQuickEdit();
    const std::string starter = std::string("velmora") + nativePathStyle().executableSuffix;
    // Bound, so that a service manager that ends the launcher it started
    // ends the service with it, instead of leaving a starter and its JVM to
    // hold the installation against the restart.
    stopOnError(runOnConsole(joinPath({"bin", starter}), {}, std::nullopt, {},
                             platform::ChildLifetime::boundToParent));
}

}  // namespace velmora

int main() {
    velmora::platform::loadLibrariesFromSystemOnly();
    velmora::launch();
    return 0;
}
