#include <gtest/gtest.h>

#include <string>

#include "release/config.h"

namespace velmora {

namespace {

TEST(ValidateJvmOption, AsciiLettersDigitsDashAndUnderscoreOnly) {
    for (const char* ok : {"", "1k", "m1", "-", "_", "256k", "2048M", "a_b-C9"}) {
        EXPECT_TRUE(validateJvmOption(ok)) << ok;
    }
    // Letters and digits outside ASCII are refused as much as bytes that are
    // no UTF-8 at all.
    for (const char* bad : {"1.5m", "1 g", "1g\n", "+1g", "1g;", "caf\xC3\xA9", "\xEF\xBC\x91",
                            "\xFF", "\xC3", "a/b"}) {
        EXPECT_FALSE(validateJvmOption(bad)) << bad;
    }
    EXPECT_FALSE(validateJvmOption(std::string_view("1\0g", 3)));
}

// Each range's own ends pass and the characters just outside them fail: a
// rule that let through what lies between 'Z' and 'a' would pass every test
// that only uses characters far from the bounds.
TEST(ValidateJvmOption, TheBoundsOfEachRange) {
    for (const char* ok : {"0", "9", "A", "Z", "a", "z"}) {
        EXPECT_TRUE(validateJvmOption(std::string("12") + ok)) << ok;
    }
    for (const char* bad : {"/", ":", "@", "[", "\\", "]", "^", "`", "{"}) {
        EXPECT_FALSE(validateJvmOption(std::string("12") + bad + "m")) << bad;
    }
}

TEST(ValidateLogLevel, TheSixLowerCaseWordsExactly) {
    for (const char* ok : {"trace", "debug", "info", "warn", "error", "fatal"}) {
        EXPECT_TRUE(validateLogLevel(ok)) << ok;
    }
    for (const char* bad : {"", "INFO", "Info", "off", "warning", " info", "info ", "info\n"}) {
        EXPECT_FALSE(validateLogLevel(bad)) << bad;
    }
}

}  // namespace

}  // namespace velmora
