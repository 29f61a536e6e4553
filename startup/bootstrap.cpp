#include "startup/bootstrap.h"

#include <optional>

#include "base/path.h"
#include "platform/platform.h"
#include "startup/child.h"
#include "startup/console_line.h"

namespace velmora {

Result<std::string> bootstrapConsole() {
    if (std::optional<platform::Command> chcp = platform::codePageSwitchCommand()) {
        if (Status switched = runOnConsole(chcp->program, chcp->args, std::nullopt);
            !switched.ok()) {
            return switched.error();
        }
    }
    Result<std::string> exePath = platform::executablePath();
    if (!exePath) {
        consoleLine("no exePath: " + exePath.error().text());
        return exePath.error();
    }
    // Under "\\.\" and the like the system reaches a device, not a directory
    // that an installation could lie in.
    if (isDeviceVolume(*exePath, nativePathStyle())) {
        return Error("exePath is not on a drive or a network share: " + *exePath);
    }
    std::string exeDir = dirPath(*exePath);
    consoleLine("exePath : " + *exePath);
    consoleLine("exeDir : " + exeDir);
    // A failed change is deliberately silent: the program then works relative
    // to the directory it was started in.
    (void)platform::changeDirectory(exeDir);
    return exeDir;
}

}  // namespace velmora
