// The service starter: settles the launch settings, rebuilds the runtime,
// promotes plugins and runs the JVM with its key material, in this order.

#include "common/console.h"
#include "starter/jvm_args.h"
#include "starter/key_material.h"
#include "starter/packaging.h"
#include "starter/path_set.h"
#include "starter/protection.h"
#include "starter/provisioning.h"
#include "starter/settings.h"

namespace {

// Runs the vector's executable with every entry after it as the arguments;
// the placeholder in front is never passed on.
void runJvm(const std::vector<std::string>& jvmArgs, const std::string& keyMaterial) {
    std::vector<std::string> args(jvmArgs.begin() + 2, jvmArgs.end());
    runOnConsole(jvmArgs[1], args, keyMaterial);
}

}  // namespace

// Command-line arguments are ignored: from the vector on, the JVM's arguments
// are the only ones that count.
int main() {
    bootstrapConsole();

    Config config;
    loadConfig(config);

    const PathSet paths = makePathSet();
    const std::vector<std::string> jvmArgs = buildJvmArgs(config, paths);

    Result<Packaging> packaging = loadPackaging();
    if (!packaging) {
        doPanic(packaging.error());
    }
    stopOnError(screenForDebugging(jvmArgs));
    stopOnError(checkIntegrity(paths.applicationArchive, packaging->applicationArchive,
                               "application archive"));

    provisionRuntime(paths, *packaging);
    promotePlugins(paths);

    const std::string keyMaterial = buildKeyMaterial(makeXKey(packaging->password));
    disableQuickEdit();
    runJvm(jvmArgs, keyMaterial);
    return 0;
}
