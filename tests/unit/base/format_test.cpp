/*
 * Pins the exact wording of two text helpers through tables of input and expected output, so a
 * change of wording shows up here first.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(ExitStatusText, DecimalBelow65536ThenHex) {
    // 65535 is the last status given in decimal; 65536 starts the hex form, in lower case and
    // without padding, as 0x10000.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "exit status 1"},
        {2, "exit status 2"},
        {65535, "exit status 65535"},
        {65536, "exit status 0x10000"},
        {0xC0000005, "exit status 0xc0000005"},
        {0xFFFFFFFF, "exit status 0xffffffff"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(exitStatusText(status), text);
    }
}

TEST(Quoted, EscapesBackslashesQuotesAndControls) {
    // Bytes of well-formed UTF-8, such as the two of "\xc3\xa9", pass unchanged, while a lone
    // "\xff" becomes the four characters \xff.
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\""},
        {"..\\plugin\\upgrade\\a.jar", "\"..\\\\plugin\\\\upgrade\\\\a.jar\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {"\x01\x7f", "\"\\x01\\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xff", "\"bad\\xff\""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(quoted(in), out) << in;
    }
}

}  // namespace

}  // namespace velmora
