#pragma once

#include <string>

namespace velmora {

// The starter's fixed paths, relative to its own directory `bin`, so `..` is
// the installation root. The JVM inherits `bin` as its working directory and
// receives them in this relative form.
struct PathSet {
    std::string javaPath;
    std::string restartExecutable;
    std::string pluginPath;
    std::string pluginUpgradePath;
    std::string versionPath;
    std::string binPath;
    std::string targetPath;
    std::string jreZipFile;
    std::string versionTaskFile;
    std::string databaseFile;
    std::string dslFile;
    std::string emulatorLayoutFile;
    std::string webRoot;
    std::string logPath;
    std::string applicationArchive;
    std::string jreDir;  // the runtime directory that jre.zip is extracted into
};

PathSet makePathSet();

}  // namespace velmora
