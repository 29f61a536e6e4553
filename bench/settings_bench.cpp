// Times the settings reader on hostile and large config.yaml shapes of 10 MB
// each, the most a settings file is expected to hold. Each is decided, read
// or refused, in well under a second on a Release build; build and run:
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF
//         -DBUILD_TESTING=OFF    (one line)
//   cmake --build build/bench --target settings_bench
//   build/bench/bench/settings_bench [MEGABYTES]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "release/config.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

// Adds whole pieces only, so the text ends up less than one piece short of `size`, tail included.
// A head and tail that already exceed `size` come back uncut. `piece` must not be empty, or the
// loop would not end.
std::string filled(std::string head, std::string_view piece, std::size_t size,
                   std::string_view tail = "") {
    head.reserve(size + tail.size());
    while (head.size() + piece.size() + tail.size() <= size) {
        head += piece;
    }
    return head + std::string(tail);
}

// Line i takes 6 + 2n bytes for an n-digit i: "key12: 12\n" is 10. The margin of 32 therefore
// keeps the text below `size`, and no key occurs twice.
std::string numberedKeys(std::size_t size) {
    std::string yaml;
    yaml.reserve(size);
    for (std::size_t i = 0; yaml.size() + 32 < size; ++i) {
        yaml += "key" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    }
    return yaml;
}

// The last line must end in '\n', as numberedKeys leaves it: on npos, `end + 1` wraps to 0 and the
// loop starts over.
std::string indented(const std::string& lines) {
    std::string out;
    out.reserve(lines.size() * 2);
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        out += "  " + lines.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

// `size` must be well above 10,000, since the unsigned subtractions below would otherwise wrap.
std::vector<std::pair<std::string, std::string>> shapes(std::size_t size) {
    const std::string deep(10'000, '[');
    const std::string closing(10'000, ']');
    // One level short of 10,000, because the "x: [" around the nests adds the last one.
    const std::string nest = std::string(9'999, '[') + "1" + std::string(9'999, ']');
    // The closed nesting balances: "x: " uses 3 of the first size / 2 bytes, which leaves size / 2
    // - 3 brackets to close.
    return {
        {"unclosed flow nesting", filled("x: ", "[", size)},
        {"closed flow nesting", filled("x: ", "[", size / 2) + std::string(size / 2 - 3, ']')},
        {"10000 levels, then content",
         filled("x: " + deep, "1,", size - closing.size(), "1" + closing)},
        {"deep nests side by side", filled("x: [", nest + ",\n", size, "1]\n")},
        {"brackets in comments", filled("Xss: 1k\n", "# [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n", size)},
        {"brackets in a quoted scalar", filled("Xss: '", "[", size, "'\n")},
        {"one flat flow sequence", filled("x: [", "1, ", size, "1]\n")},
        {"one flat block sequence", filled("x:\n", "- 1\n", size)},
        {"an anchored flat sequence", filled("x: &a [", "1, ", size, "1]\n")},
        {"an anchored mapping of many keys", "x: &a\n" + indented(numberedKeys(size - 8))},
        {"a sequence as the document", filled("[", "1, ", size, "1]\n")},
        {"many keys at the top", numberedKeys(size)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    // All the texts are built and held in memory before the first clock starts.
    for (const auto& [name, yaml] : shapes(megabytes << 20)) {
        Config config;
        const auto start = std::chrono::steady_clock::now();
        Status failed = decodeConfig(yaml, config);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // error() is reached only on failure, as a successful Status holds none.
        std::printf("%-30s %8.3f s  %s\n", name.c_str(), took.count(),
                    failed.ok() ? "read" : failed.error().text().substr(0, 70).c_str());
    }
    // A refused shape is a result like any other, so it does not change the exit status.
    return 0;
}
