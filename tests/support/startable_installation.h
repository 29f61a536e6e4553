#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/path.h"
#include "platform/platform.h"
#include "release/packaging/encoder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace velmora::ziptest {

// Lays below `root` the smallest installation whose next start the
// launcher's check foresees to pass: a starter packaged for the application
// archive and the runtime archive beside it, and a runtime whose java.exe
// it expects. Tests of the version step need one, or every package is
// refused before its first write.
inline void layStartableInstallation(const std::string& root) {
    const std::string application = "the application";
    const std::string java = "the java executable";
    const std::string runtime = zipBytes({{"bin/java.exe", java}});
    Packaging packaging;
    packaging.password = std::string(kPasswordLength, 'a');
    packaging.applicationArchive = platform::sha256Bytes(application);
    packaging.runtimeArchive = platform::sha256Bytes(runtime);
    packaging.javaExecutable = platform::sha256Bytes(java);
    const PackagingBlock block = encodePackagingBlock(packaging, PackagingSalt{7});
    const std::string starter =
        "a starter " + std::string(block.begin(), block.end()) + " and its code";
    const std::string starterName = std::string("bin/velmora") + nativePathStyle().executableSuffix;
    for (const auto& [name, bytes] : {std::pair{starterName, starter},
                                      {"target/velmora.jar", application},
                                      {"jre.zip", runtime}}) {
        const std::string path = joinPath({root, name});
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TempDir::writeAt(path, bytes);
    }
}

}  // namespace velmora::ziptest
