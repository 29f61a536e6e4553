// Times, on one open version package, the launcher's checks before its first
// write: the extraction check it always makes (every entry's data read
// through), and the check of the package's signature against the key the
// installed starter trusts (every signed entry's data read once more and
// hashed). Prints both in milliseconds. bench/package_trust.py builds the
// package and the installation and runs it on both targets.
//
//   package_trust_bench PACKAGE ROOT

#include <chrono>
#include <string>

#include "launcher/package_trust.h"
#include "platform/platform.h"
#include "zip/extraction_check.h"
#include "zip/reader.h"

namespace {

using namespace velmora;  // NOLINT(google-build-using-namespace)

template <class Step>
double millisecondsOf(const Step& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int fail(const Error& error) {
    platform::writeStderr(error.text() + "\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        platform::writeStderr("usage: package_trust_bench PACKAGE ROOT\n");
        return 2;
    }
    Result<ZipArchive> archive = ZipArchive::open(argv[1]);
    if (!archive) {
        return fail(archive.error());
    }
    Status checked;
    const double check = millisecondsOf([&] {
        checked =
            checkExtraction(*archive, argv[2], nativePathStyle(), {"launcher.exe"}, emptyTree);
    });
    if (!checked.ok()) {
        return fail(checked.error());
    }
    Result<PackageTrust> trust = Error("not judged");
    const double signature = millisecondsOf([&] { trust = checkPackageTrust(*archive, argv[2]); });
    if (!trust) {
        return fail(trust.error());
    }
    if (!trust->release) {
        return fail(Error("the installation trusts no key: nothing was judged"));
    }
    platform::writeStdout(std::to_string(check) + " " + std::to_string(signature) + "\n");
    return 0;
}
