#include "starter/path_set.h"

#include "base/path.h"

namespace velmora {

PathSet makePathSet() {
    PathSet p;
    p.javaPath = joinPath({"..", "jre", "bin", "java.exe"});
    p.restartExecutable = joinPath({"..", "launcher.exe"});
    p.pluginPath = joinPath({"..", "plugin"});
    p.pluginUpgradePath = joinPath({p.pluginPath, "upgrade"});
    p.versionPath = joinPath({"..", "version"});
    p.binPath = joinPath({"..", "bin"});
    p.targetPath = joinPath({"..", "target"});
    p.jreZipFile = joinPath({"..", "jre.zip"});
    p.versionTaskFile = joinPath({"..", "version-task.txt"});
    p.databaseFile = joinPath({"..", "velmora.db"});
    p.dslFile = joinPath({"..", "edge.dsl.groovy"});
    p.emulatorLayoutFile = joinPath({"..", "emulator-layout.json"});
    p.webRoot = joinPath({"..", "webroot"});
    p.logPath = joinPath({"..", "log"});
    p.applicationArchive = joinPath({"..", "target", "velmora.jar"});
    p.jreDir = joinPath({"..", "jre"});
    return p;
}

}  // namespace velmora
