#include "yaml/depth.h"

#include <gtest/gtest.h>

#include <string>

#include "release/config.h"

namespace velmora {

namespace {

// Turns the outcome into one comparable string: empty when decoding succeeded, otherwise the error
// text. The Config is discarded, so these tests say nothing about the values read.
std::string decodeError(const std::string& yaml) {
    Config config;
    Status failed = decodeConfig(yaml, config);
    return failed.ok() ? "" : failed.error().text();
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// `depth` flow sequences, one inside the other, around one scalar.
std::string nest(std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
    return repeated(open, depth) + "1" + repeated(close, depth);
}

constexpr std::size_t kLimit = FlowNestingGuard::kMaxDepth;
const std::string kTooDeep =
    "flow collections nested more than " + std::to_string(kLimit) + " deep";

TEST(FlowNesting, UpToTheLimitIsRead) {
    EXPECT_EQ(decodeError("x: " + nest(kLimit) + "\n"), "");
    EXPECT_EQ(decodeError("x: " + nest(kLimit / 2, "{a: ", "}") + "\n"), "");
    // Integer division keeps this under the limit: 10000 / 3 gives 3333 repeats of three
    // collections, 9999 deep.
    EXPECT_EQ(decodeError("x: " + nest(kLimit / 3, "[{a: [", "]}]") + "\n"), "");
}

TEST(FlowNesting, BeyondTheLimitIsASyntaxErrorOnTheLineWhereItGoesTooDeep) {
    const std::pair<std::string, std::string> cases[] = {
        {"x: " + nest(kLimit + 1), "yaml: line 1: " + kTooDeep},
        {"x: " + nest(100'000), "yaml: line 1: " + kTooDeep},
        {"x: " + repeated("[", 100'000), "yaml: line 1: " + kTooDeep},
        {"x: " + nest(kLimit / 2 + 1, "{a: [", "]}"), "yaml: line 1: " + kTooDeep},
        {"a: 1\n# [[[\nx:\n  - " + nest(kLimit + 1), "yaml: line 4: " + kTooDeep},
        {"x: " + repeated("[\n", kLimit) + "[1]", "yaml: line 10001: " + kTooDeep},
        {"x: " + repeated("[ # ]\n", kLimit + 1), "yaml: line 10001: " + kTooDeep},
        {"Xss: 1k\n---\nx: " + nest(kLimit + 1), ""},
    };
    for (const auto& [yaml, error] : cases) {
        EXPECT_EQ(decodeError(yaml), error) << yaml.substr(0, 40);
    }
}

// Each nest is allowed, but together they hold more than the reader can get
// through quickly.
TEST(FlowNesting, ManyDeepNestsTogetherAreRefused) {
    // Three nests of 9999 inside one outer sequence reach exactly 10000, so depth alone cannot
    // cause the refusal.
    const std::string yaml = "x: [" + repeated(nest(kLimit - 1) + ",\n", 3) + "1]";
    EXPECT_EQ(decodeError(yaml).substr(0, 11), "yaml: line ");
    EXPECT_NE(decodeError(yaml).find("too much content inside deeply nested flow collections"),
              std::string::npos);
}

TEST(FlowNesting, ShallowContentOfAnyLengthIsRead) {
    EXPECT_EQ(decodeError("x: [" + repeated("[[1, 2], {a: b}], ", 20'000) + "1]\n"), "");
    EXPECT_EQ(decodeError("x:\n" + repeated("- [[[a]]]\n", 20'000)), "");
}

TEST(FlowNesting, BracketsThatOpenNoCollectionDoNotCount) {
    const std::string brackets = repeated("[", kLimit + 1);
    const std::string cases[] = {
        "x: '" + brackets + "'\n",
        "x: \"" + brackets + "\"\n",
        "x: [\"" + brackets + "\", '" + brackets + "']\n",
        "x: 1 # " + brackets + "\n",
        "x: |\n  " + brackets + "\n",
        "x: >\n  " + brackets + "\n",
        "x: a" + brackets + "\n",
        "x:\n  " + repeated("- ", kLimit + 1) + "a\n",
    };
    // The last case nests block sequences, which do not count towards the flow limit.
    for (const std::string& yaml : cases) {
        EXPECT_EQ(decodeError(yaml), "") << yaml.substr(0, 40);
    }
}

}  // namespace

}  // namespace velmora
