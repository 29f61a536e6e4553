// The upgrade launcher: applies a pending version package over the
// installation root, then hands over to the service starter on this console.

#include "common/console.h"
#include "common/path.h"
#include "launcher/version_step.h"

int main() {
    const std::string exeDir = bootstrapConsole();
    checkAndUnzipVersionFile(exeDir);
    disableQuickEdit();
    const std::string starter = std::string("velmora") + nativePathStyle().executableSuffix;
    runOnConsole(joinPath({"bin", starter}), {}, std::nullopt);
    return 0;
}
