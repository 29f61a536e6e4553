// The upgrade launcher: applies a pending version package over the
// installation root, then hands over to the service starter on this console;
// a new version whose first start fails is put back and the previous one
// started. Every place where it can stop is a stopOnError here.

#include "base/path.h"
#include "launcher/probation.h"
#include "launcher/version_step.h"
#include "platform/platform.h"
#include "release/upgrade_journal.h"
#include "startup/bootstrap.h"
#include "startup/child.h"
#include "startup/console_line.h"
#include "startup/fatal_stop.h"
#include "startup/installation_lock.h"
#include "startup/quick_edit.h"

namespace velmora {

namespace {

// A package left unapplied is reported in the fatal stop's own words, but
// the launcher goes on: the installed version starts, and its JVM can fetch
// a good package. Stopping here would stop every start for good.
void reportNotApplied(const VersionStep& step) {
    if (step.notApplied) {
        consoleLine("err:  " + step.notApplied->text());
    }
}

// Alone in the installation, so that no running instance has its files
// replaced under it. The lock goes before the starter runs, which takes it
// for itself.
StartingVersion applyVersionAlone(const std::string& exeDir) {
    const Result<InstallationLock> lock = lockInstallation(".", kInstanceWait);
    stopOnError(lock.status());
    Result<VersionStep> step = checkAndUnzipVersionFile(exeDir);
    stopOnError(step.status());
    reportNotApplied(*step);
    Result<StartingVersion> start = beginStart(exeDir);
    stopOnError(start.status());
    return *start;
}

// Alone again once the starter has ended, as the version step is.
void putBackAlone(const std::string& exeDir, const JournalBinding& started, const Error& failure) {
    const Result<InstallationLock> lock = lockInstallation(".", kInstanceWait);
    stopOnError(lock.status());
    stopOnError(putBackAfterFailedStart(exeDir, started, failure));
}

// Settled once the version's start has proven it, unless another instance
// (a launcher that the new version's JVM started) holds the installation:
// that one settles it, and waiting for it here would only stop this run.
void settleAlone(const std::string& exeDir, const JournalBinding& started) {
    const Result<std::optional<InstallationLock>> lock = tryLockInstallation(".");
    if (lock && *lock) {
        settleProvenStart(exeDir, started);
    }
}

// Bound, so that a service manager that ends the launcher it started ends
// the service with it, instead of leaving a starter and its JVM to hold the
// installation against the restart.
Status runStarter() {
    const std::string starter = std::string("velmora") + nativePathStyle().executableSuffix;
    return runOnConsole(joinPath({"bin", starter}), {}, std::nullopt, {},
                        platform::ChildLifetime::boundToParent);
}

}  // namespace

void launch() {
    const Result<std::string> exeDir = bootstrapConsole();
    stopOnError(exeDir.status());
    const StartingVersion starting = applyVersionAlone(*exeDir);
    disableQuickEdit();
    Status ran = runStarter();
    if (ran.ok() || !starting) {
        stopOnError(ran);
        if (starting) {
            settleAlone(*exeDir, *starting);
        }
        return;
    }
    // The failure of a version on probation stops nothing while the
    // previous version can still run.
    putBackAlone(*exeDir, *starting, ran.error());
    stopOnError(runStarter());
}

}  // namespace velmora

int main() {
    velmora::platform::loadLibrariesFromSystemOnly();
    velmora::launch();
    return 0;
}
