// The service starter: settles the launch settings, rebuilds the runtime,
// promotes plugins and runs the JVM with its key material, in this order.
// Every place where it can stop is a stopOnError here.

#include "release/packaging/block.h"
#include "starter/jvm_args.h"
#include "starter/key_material.h"
#include "starter/packaging/packaging.h"
#include "starter/path_set.h"
#include "starter/protection.h"
#include "starter/provisioning.h"
#include "starter/settings.h"
#include "starter/version_proof.h"
#include "startup/bootstrap.h"
#include "startup/child.h"
#include "startup/fatal_stop.h"
#include "startup/installation_lock.h"
#include "startup/quick_edit.h"

namespace velmora {

namespace {

// Runs the vector's executable with every entry after it as the arguments;
// the placeholder in front is never passed on. The JVM takes options from
// its vector only, never from the variables it would read them from. The key
// material is wiped as soon as it has been fed, before the JVM sees end of
// input; whatever the outcome, it is gone when this returns. The JVM ends
// with the starter, so that it never runs on without the installation's
// lock, on a runtime that the next start removes. A version on probation is
// proven while its JVM runs.
Status runJvm(const std::vector<std::string>& jvmArgs, KeyMaterial& keyMaterial,
              const VersionProof& proof) {
    std::vector<std::string> args(jvmArgs.begin() + 2, jvmArgs.end());
    platform::StandardInput input{keyMaterial.bytes(), [&keyMaterial] { keyMaterial.wipe(); }};
    Status ran = runOnConsole(jvmArgs[1], args, input, jvmOptionVariables(),
                              platform::ChildLifetime::boundToParent, proof.whileRunning());
    keyMaterial.wipe();
    return ran;
}

// The password is unsealed only here, straight into the key material.
KeyMaterial unsealKeyMaterial() {
    return buildKeyMaterial(makeXKey(PasswordSource{kPasswordLength, unsealPackagedPassword}));
}

}  // namespace

// Command-line arguments are ignored: from the vector on, the JVM's arguments
// are the only ones that count.
void startService() {
    // exeDir is of no further use: every later path is relative to it.
    stopOnError(bootstrapConsole().status());

    // Held until this process has ended, after its JVM: while this instance
    // settles, rebuilds and runs from the installation, no other changes it.
    Result<InstallationLock> lock = lockInstallation("..", kInstanceWait);
    stopOnError(lock.status());
    lock->holdUntilExit();

    Config config;
    stopOnError(loadConfig(config));

    const PathSet paths = makePathSet();
    const std::vector<std::string> jvmArgs = buildJvmArgs(config, paths);

    const Result<PackagedDigests> digests = loadPackagedDigests();
    stopOnError(digests.status());
    stopOnError(screenForDebugging(jvmArgs));
    stopOnError(checkIntegrity(paths.applicationArchive, digests->applicationArchive,
                               "application archive"));

    BackgroundRemoval oldRuntimes;
    stopOnError(provisionRuntime(paths, *digests, oldRuntimes));
    stopOnError(promotePlugins(paths));

    stopOnError(refuseDebugger());
    KeyMaterial keyMaterial = unsealKeyMaterial();
    disableQuickEdit();
    const VersionProof proof("..", kProvingTime);
    stopOnError(runJvm(jvmArgs, keyMaterial, proof));
    stopOnError(proof.afterCleanEnd());
    finishOldRuntimeRemoval(oldRuntimes);
}

}  // namespace velmora

int main() {
    velmora::platform::loadLibrariesFromSystemOnly();
    velmora::startService();
    return 0;
}
