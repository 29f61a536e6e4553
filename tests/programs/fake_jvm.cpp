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
//
// The record is line-based: "cwd=<dir>", "arg=<text>" per argument, and
// "stdin=<hex bytes>".

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> read = platform::environmentVariable("FAKE_JVM_READ");
    std::string input = read == std::optional<std::string>("0") ? std::string() : readAllInput();

    std::string record = "cwd=" + std::filesystem::current_path().string() + "\n";
    for (int i = 1; i < argc; ++i) {
        record += std::string("arg=") + argv[i] + "\n";
    }
    record += "stdin=" + hex(input) + "\n";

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
    platform::writeStdout("fake jvm: " + std::to_string(argc - 1) + " arguments, " +
                          std::to_string(input.size()) + " bytes of input\n");
    std::optional<std::string> status = platform::environmentVariable("FAKE_JVM_EXIT");
    return status ? static_cast<int>(std::strtoul(status->c_str(), nullptr, 0)) : 0;
}
