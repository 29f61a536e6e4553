// Test program: runs the common console routines in the order its arguments
// name them, so black-box tests can observe each one on a real console.
//
//   bootstrap                  bootstrapConsole
//   quickedit                  disableQuickEdit
//   mode                       prints the console input mode (or the failure)
//   pwd                        prints the working directory
//   run PROGRAM N ARG...       runOnConsole without standard input
//   feed TEXT PROGRAM N ARG... runOnConsole with TEXT as standard input
//   panic TEXT                 doPanic
//   exit N                     ends with status N, printing nothing
//   await PATH                 returns once PATH exists (looked at every few
//                              milliseconds)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "startup/bootstrap.h"
#include "startup/child.h"
#include "startup/console_line.h"
#include "startup/fatal_stop.h"
#include "startup/quick_edit.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

void printMode() {
    Result<platform::NativeHandle> handle = platform::stdinHandle();
    Result<std::uint32_t> mode =
        handle ? platform::consoleMode(*handle) : Result<std::uint32_t>(handle.error());
    if (!mode) {
        consoleLine("mode: " + mode.error().text());
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "mode: 0x%X", static_cast<unsigned>(*mode));
    consoleLine(buf);
}

int runStep(const std::vector<std::string>& a, std::size_t i,
            const std::optional<platform::StandardInput>& input) {
    const std::string& program = a.at(i);
    std::size_t count = std::stoul(a.at(i + 1));
    std::vector<std::string> args(a.begin() + static_cast<long>(i) + 2,
                                  a.begin() + static_cast<long>(i + 2 + count));
    stopOnError(runOnConsole(program, args, input));
    return static_cast<int>(i + 2 + count);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    std::size_t i = 0;
    while (i < a.size()) {
        const std::string& step = a[i++];
        if (step == "bootstrap") {
            stopOnError(bootstrapConsole().status());
        } else if (step == "quickedit") {
            disableQuickEdit();
        } else if (step == "mode") {
            printMode();
        } else if (step == "pwd") {
            consoleLine("pwd: " + std::filesystem::current_path().string());
        } else if (step == "run") {
            i = static_cast<std::size_t>(runStep(a, i, std::nullopt));
        } else if (step == "feed") {
            std::string text = a.at(i);
            i = static_cast<std::size_t>(runStep(a, i + 1, platform::StandardInput{text, {}}));
        } else if (step == "exit") {
            return static_cast<int>(std::stoul(a.at(i), nullptr, 0));
        } else if (step == "await") {
            while (!std::filesystem::exists(a.at(i))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ++i;
        } else if (step == "panic") {
            doPanic(Error(a.at(i)));
        } else {
            std::fprintf(stderr, "console_probe: unknown step %s\n", step.c_str());
            return 64;
        }
    }
    return 0;
}
