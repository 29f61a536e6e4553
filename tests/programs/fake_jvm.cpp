// Stand-in for the JVM in tests and on targets without a Java runtime: it
// records what it was started with and ends with the status it is told.
//
//   FAKE_JVM_RECORD  file to write the record to (default: none)
//   FAKE_JVM_EXIT    exit status (default 0)
//   FAKE_JVM_READ    "0" to exit without reading standard input
//   FAKE_JVM_SHOW_ENV  comma-separated names of variables to print, each as
//                    "fake jvm: env NAME=value" or "fake jvm: env NAME unset"
//   FAKE_JVM_HOLD    file to read to its end before exiting, once standard
//                    input has ended: a named pipe keeps the stand-in alive
//                    until its writer closes it
//   FAKE_JVM_START   "PROGRAM|ARG|..." started once standard input has
//                    ended and not waited for, as a service starts the
//                    launcher to restart into an upgrade; it gets this
//                    environment without the FAKE_JVM_START and
//                    FAKE_JVM_WAIT_FOR variables
//   FAKE_JVM_WAIT_FOR  file whose appearance ends the stand-in (checked
//                    every few milliseconds), after the start; it prints
//                    "fake jvm: waiting" first
//
// The application archive, its last argument, stands for the service: one
// whose bytes begin with "fake-app" and hold "exit=N" on that first line ends
// the stand-in with status N, ahead of FAKE_JVM_EXIT, as an application that
// fails at once; so versions of an installation can differ in how they end.
//
// The record is line-based: "cwd=<dir>", "arg=<text>" per argument,
// "stdin=<hex bytes>" and "app=<hex of the application archive's first 64
// bytes>", which tells the version that ran.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

std::string readAllInput() {
    std::string data;
    while (std::optional<unsigned char> c = platform::readStdinByte()) {
        data += static_cast<char>(*c);
    }
    return data;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void showEnvironment(const std::string& names) {
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = std::min(names.find(',', start), names.size());
        std::string name = names.substr(start, end - start);
        std::optional<std::string> value = platform::environmentVariable(name);
        platform::writeStdout("fake jvm: env " + name + (value ? "=" + *value : " unset") + "\n");
        start = end + 1;
    }
}

std::vector<std::string> splitCommand(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('|', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Told once, by whichever comes first: the start, or the failure to start.
struct StartSignal {
    std::promise<void> started;
    std::once_flag once;
    void tell() {
        std::call_once(once, [this] { started.set_value(); });
    }
};

// Returns once the command has started; it runs on when this program ends.
void startDetached(const std::string& command) {
    std::vector<std::string> parts = splitCommand(command);
    std::vector<std::string> args(parts.begin() + 1, parts.end());
    auto signal = std::make_shared<StartSignal>();
    std::future<void> started = signal->started.get_future();
    std::thread([parts, args, signal] {
        // Wine under load now and then fails to start a program it starts
        // fine a moment later ("Internal error"); that says nothing of the
        // program started, so the start is tried again, as exit_code does.
        Result<platform::ChildOutcome> outcome = Error("not started");
        for (int attempt = 0; attempt < 3 && !outcome; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            outcome = platform::runProcess(
                parts[0], parts[0], args, platform::StandardInput{"", [signal] { signal->tell(); }},
                {"FAKE_JVM_START", "FAKE_JVM_WAIT_FOR"});
        }
        if (!outcome) {
            platform::writeStdout("fake jvm: cannot start: " + outcome.error().text() + "\n");
        }
        signal->tell();
    }).detach();
    started.wait();
}

void waitFor(const std::string& path) {
    platform::writeStdout("fake jvm: waiting\n");
    while (!std::filesystem::exists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string applicationArchive(int argc, char** argv) {
    if (argc < 2) {
        return {};
    }
    std::ifstream file(argv[argc - 1], std::ios::binary);
    std::string head(64, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    return head;
}

// The status an application archive tells, if it tells one.
std::optional<int> applicationStatus(const std::string& head) {
    const std::string line = head.substr(0, head.find('\n'));
    const std::size_t at = line.find("exit=");
    if (line.rfind("fake-app", 0) != 0 || at == std::string::npos) {
        return std::nullopt;
    }
    return static_cast<int>(std::strtoul(line.c_str() + at + 5, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> read = platform::environmentVariable("FAKE_JVM_READ");
    std::string input = read == std::optional<std::string>("0") ? std::string() : readAllInput();

    std::string record = "cwd=" + std::filesystem::current_path().string() + "\n";
    for (int i = 1; i < argc; ++i) {
        record += std::string("arg=") + argv[i] + "\n";
    }
    record += "stdin=" + hex(input) + "\n";
    const std::string application = applicationArchive(argc, argv);
    record += "app=" + hex(application) + "\n";

    if (std::optional<std::string> path = platform::environmentVariable("FAKE_JVM_RECORD")) {
        std::ofstream(*path, std::ios::binary) << record;
    }
    if (std::optional<std::string> names = platform::environmentVariable("FAKE_JVM_SHOW_ENV")) {
        showEnvironment(*names);
    }
    if (std::optional<std::string> hold = platform::environmentVariable("FAKE_JVM_HOLD")) {
        std::ifstream held(*hold, std::ios::binary);
        held.ignore(std::numeric_limits<std::streamsize>::max());
    }
    if (std::optional<std::string> command = platform::environmentVariable("FAKE_JVM_START")) {
        startDetached(*command);
    }
    if (std::optional<std::string> path = platform::environmentVariable("FAKE_JVM_WAIT_FOR")) {
        waitFor(*path);
    }
    platform::writeStdout("fake jvm: " + std::to_string(argc - 1) + " arguments, " +
                          std::to_string(input.size()) + " bytes of input\n");
    if (std::optional<int> failing = applicationStatus(application)) {
        return *failing;
    }
    std::optional<std::string> status = platform::environmentVariable("FAKE_JVM_EXIT");
    return status ? static_cast<int>(std::strtoul(status->c_str(), nullptr, 0)) : 0;
}
