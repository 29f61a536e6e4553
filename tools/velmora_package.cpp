// velmora-package: the vendor's tool around a starter's packaging block (the
// key material's password and the digests the anti-tamper checks compare
// with).
//
//   velmora-package --starter IN --output OUT --password-file FILE
//                   --app-archive JAR --runtime-archive ZIP [--nested-runtime]
//       a copy of a built starter of either target, packaged for these files;
//   velmora-package version-package --from DIR --output FILE.zip
//                   [--starter STARTER --password-file FILE]
//                   [--app-archive JAR] [--runtime-archive ZIP] [--nested-runtime]
//       a version package that leaves the installation able to start;
//   velmora-package verify --root INSTALLATION [--password-file FILE]
//       whether an installation's starter is packaged for its files.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/package/commands.h"

#ifdef _WIN32
#include "platform/windows/text.h"
#endif

namespace velmora {

int reportFailure(int status, const std::string& text, std::string_view usage) {
    std::string report = "velmora-package: " + text + "\n";
    if (!usage.empty()) {
        report += std::string(usage) + "\n";
    }
    platform::writeStderr(report);
    return status;
}

namespace {

int run(std::vector<std::string> args) {
    if (!args.empty() && args.front() == "version-package") {
        return versionPackageCommand({args.begin() + 1, args.end()});
    }
    if (!args.empty() && args.front() == "verify") {
        return verifyCommand({args.begin() + 1, args.end()});
    }
    return packageStarterCommand(args);
}

}  // namespace

}  // namespace velmora

#ifdef _WIN32
// Arguments as UTF-16, so paths outside the ANSI code page arrive whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(velmora::platform::windows::narrow(argv[i]));
    }
    return velmora::run(std::move(args));
}
#else
int main(int argc, char** argv) {
    return velmora::run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
