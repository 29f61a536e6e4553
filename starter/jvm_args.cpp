/*
 * Flattens the settings and paths into one ordered argument vector. runJvm in main.cpp takes entry
 * 1 as the executable and passes on everything from entry 2, so the first two positions are fixed.
 * Values go in as they stand; testing the texts is validateConfig's part.
 */
#include "starter/jvm_args.h"

namespace velmora {

namespace {

// Spelled out because std::to_string would turn a bool into "1" or "0".
const char* switchText(bool on) {
    return on ? "true" : "false";
}

}  // namespace

std::vector<std::string> buildJvmArgs(const Config& config, const PathSet& paths) {
    const bool loaderDebug = false;
    // Order matters at the end: java hands whatever follows the archive to the application, so a
    // new JVM option belongs before "-jar". "--add-opens" and its value are separate entries and
    // must stay adjacent. The defaults give "-Xss256k" and "-Dadmin-port=8088".
    return {
        kJvmArgsPlaceholder,
        paths.javaPath,
        "-server",
        "-Xss" + config.Xss,
        "-Xms" + config.Xms,
        "-Xmx" + config.Xmx,
        "-Xmn" + config.Xmn,
        "-DrestartExecutable=" + paths.restartExecutable,
        std::string("-Dloader.debug=") + switchText(loaderDebug),
        "-Dplugin.path=" + paths.pluginPath,
        "-Dplugin.upgrade-path=" + paths.pluginUpgradePath,
        "-Dversion.path=" + paths.versionPath,
        "-Dbin.path=" + paths.binPath,
        "-Dtarget.path=" + paths.targetPath,
        "-Djre-zip.file=" + paths.jreZipFile,
        "-Dversion-task.file=" + paths.versionTaskFile,
        "-Dlog.level=" + config.LogLevel,
        "-Dadmin-port=" + std::to_string(config.AdminPort),
        std::string("-DiotdbEnabled=") + switchText(config.IotdbEnabled),
        std::string("-DmqttEnabled=") + switchText(config.MqttEnabled),
        "-Dfile.encoding=utf-8",
        "-DsqliteDb=" + paths.databaseFile,
        "-DdslFile=" + paths.dslFile,
        "-DemulatorLayoutFile=" + paths.emulatorLayoutFile,
        "-Dwebroot=" + paths.webRoot,
        "-Dlog.path=" + paths.logPath,
        "-Ddisable-string-0-termination=true",
        "-Dgroovy.parameters=true",
        "-Dspring.classformat.ignore=true",
        kAntiDebugOption,
        "--add-opens",
        "java.base/jdk.internal.loader=ALL-UNNAMED",
        "--add-opens",
        "java.base/java.lang=ALL-UNNAMED",
        "--add-opens",
        "java.base/java.net=ALL-UNNAMED",
        "-jar",
        paths.applicationArchive,
    };
}

}  // namespace velmora
