/*
 * Checks strict UTF-8: isValidUtf8 judges a whole text, and utf8CharAt decodes the one character
 * at an offset.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(Utf8, WellFormedCharactersOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong, three bytes
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xe2\x82", false},          // cut short
        {"\x80", false},              // a continuation byte alone
        {"\xff", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isValidUtf8(text), valid) << text;
    }
}

TEST(Utf8, DecodesCodeAndLength) {
    Utf8Char euro = utf8CharAt("\xe2\x82\xac!", 0);
    // 0xE2 gives 0x2000, 0x82 gives 0x80 and 0xAC gives 0x2C, together 0x20AC.
    EXPECT_EQ(euro.code, 0x20ACU);
    EXPECT_EQ(euro.length, 3U);
    EXPECT_TRUE(euro.valid);
    Utf8Char bad = utf8CharAt("\xe2(", 0);
    // A malformed start yields its raw byte with length 1, so a caller can step over it and still
    // find the "(" behind it.
    EXPECT_EQ(bad.code, 0xE2U);
    EXPECT_EQ(bad.length, 1U);
    EXPECT_FALSE(bad.valid);
}

}  // namespace

}  // namespace velmora
