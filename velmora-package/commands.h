#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The tool's commands, each given the arguments after its name and
// returning the tool's exit status.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // a check failed, or the input is refused
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kPackageUsage =
    "usage: velmora-package [package] --starter IN --output OUT --password-file FILE "
    "--app-archive JAR --runtime-archive ZIP [--nested-runtime] [--broken-runtime]";
int packageStarterCommand(const std::vector<std::string>& args);

inline constexpr std::string_view kVersionPackageUsage =
    "usage: velmora-package version-package --from DIR --output FILE.zip [--base OLD_DIR] "
    "[--starter STARTER --password-file FILE] [--app-archive JAR] [--runtime-archive ZIP] "
    "[--nested-runtime]";
int versionPackageCommand(const std::vector<std::string>& args);

inline constexpr std::string_view kVerifyUsage =
    "usage: velmora-package verify --root INSTALLATION [--password-file FILE]";
int verifyCommand(const std::vector<std::string>& args);

// "velmora-package: <text>" on standard error, with the command's usage when
// `usage` is not empty; returns `status`.
int reportFailure(int status, const std::string& text, std::string_view usage = {});

}  // namespace velmora
