// Applies a version package over a directory as the launcher's version step
// does, its files synced to the disk or left to the system's cache, and
// prints how long that took in milliseconds. bench/version_step.py builds the
// package and runs it on both targets.
//
//   version_step_bench PACKAGE DEST synced|cached

#include <chrono>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "zip/unzip.h"

int main(int argc, char** argv) {
    using namespace velmora;  // NOLINT(google-build-using-namespace)
    const std::string_view mode = argc == 4 ? argv[3] : "";
    if (mode != "synced" && mode != "cached") {
        platform::writeStderr("usage: version_step_bench PACKAGE DEST synced|cached\n");
        return 2;
    }
    const Durability durability = mode == "synced" ? Durability::synced : Durability::cached;
    const auto start = std::chrono::steady_clock::now();
    if (Status failed = unzip(argv[1], argv[2], {"launcher.exe"}, durability); !failed.ok()) {
        platform::writeStderr(failed.error().text() + "\n");
        return 1;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    platform::writeStdout(
        std::to_string(std::chrono::duration<double, std::milli>(elapsed).count()) + "\n");
    return 0;
}
