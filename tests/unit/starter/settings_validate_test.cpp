#include <gtest/gtest.h>

#include "starter/settings.h"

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
