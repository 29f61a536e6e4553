// The upgrade launcher: applies a pending version package over the
// installation root, then hands over to the service starter on this console.
// Every place where it can stop is a stopOnError here.

#include "base/path.h"
#include "launcher/version_step.h"
#include "platform/platform.h"
#include "startup/bootstrap.h"
#include "startup/child.h"
#include "startup/console_line.h"
#include "startup/fatal_stop.h"
#include "startup/installation_lock.h"
#include "startup/quick_edit.h"

namespace velmora {

namespace {

// Alone in the installation, so that no running instance has its files
// replaced under it. The lock goes before the starter runs, which takes it
// for itself.
VersionStep applyVersionAlone(const std::string& exeDir) {
    const Result<InstallationLock> lock = lockInstallation(".", kInstanceWait);
    stopOnError(lock.status());
    Result<VersionStep> step = checkAndUnzipVersionFile(exeDir);
    stopOnError(step.status());
    return *step;
}

// A package left unapplied is reported in the fatal stop's own words, but
// the launcher goes on: the installed version starts, and its JVM can fetch
// a good package. Stopping here would stop every start for good.
void reportNotApplied(const VersionStep& step) {
    if (step.notApplied) {
        consoleLine("err:  " + step.notApplied->text());
    }
}

}  // namespace

void launch() {
    const Result<std::string> exeDir = bootstrapConsole();
    stopOnError(exeDir.status());
    reportNotApplied(applyVersionAlone(*exeDir));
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
