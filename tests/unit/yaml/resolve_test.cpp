/*
 * Tests how resolvePlain types a plain scalar, given only its text. Each table pairs an input with
 * the expected type and value, which describe renders as one string so that a single comparison
 * covers both. The tables together fix an order of attempts: dates before numbers, signed integers
 * before unsigned ones, floats after both, and text for what is left. Boundary inputs sit next to
 * their nearest neighbours, so a change to one form shows up as a changed type.
 */
#include "yaml/resolve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velmora {

namespace {

// The resolved value as one comparable text: its type, then its value.
std::string describe(const Resolved& r) {
    // The longest float text is far shorter than this: a sign, 17 digits, a point and an exponent
    // such as e-308 come to 24 characters after the prefix.
    char buf[64];
    switch (r.type) {
        case ScalarType::null:
            return "null";
        case ScalarType::boolean:
            return r.boolean ? "bool true" : "bool false";
        case ScalarType::integer:
            return "int " + std::to_string(r.integer);
        case ScalarType::unsignedInteger:
            return "uint " + std::to_string(r.unsignedInteger);
        case ScalarType::floating:
            // Seventeen significant digits tell any two doubles apart, which is why 8088.9 is
            // expected as 8088.8999999999996. Comparing text also lets nan match itself and keeps
            // -0 distinct from 0, neither of which a comparison of doubles would do.
            std::snprintf(buf, sizeof buf, "float %.17g", r.floating);
            return buf;
        case ScalarType::timestamp:
            return "timestamp";
        case ScalarType::text:
            break;
    }
    return "text";
}

// An input and the describe text expected for it.
struct Case {
    const char* text;
    const char* resolved;
};

void expectResolutions(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so one run reports each failing row, named by its
        // input.
        EXPECT_EQ(describe(resolvePlain(c.text)), c.resolved) << "plain scalar: " << c.text;
    }
}

// A word counts in lower case, capitalised or in upper case; mixed forms such as yES stay text.
// The special floats need their leading dot, so nan and inf are text too.
TEST(ResolvePlain, WordsAreBooleansNullsAndSpecialFloatsInTheirThreeSpellingsOnly) {
    expectResolutions({
        {"y", "bool true"},
        {"Y", "bool true"},
        {"yes", "bool true"},
        {"Yes", "bool true"},
        {"YES", "bool true"},
        {"true", "bool true"},
        {"True", "bool true"},
        {"TRUE", "bool true"},
        {"on", "bool true"},
        {"On", "bool true"},
        {"ON", "bool true"},
        {"n", "bool false"},
        {"N", "bool false"},
        {"no", "bool false"},
        {"No", "bool false"},
        {"NO", "bool false"},
        {"false", "bool false"},
        {"False", "bool false"},
        {"FALSE", "bool false"},
        {"off", "bool false"},
        {"Off", "bool false"},
        {"OFF", "bool false"},
        {"", "null"},
        {"~", "null"},
        {"null", "null"},
        {"Null", "null"},
        {"NULL", "null"},
        {".nan", "float nan"},
        {".NaN", "float nan"},
        {".NAN", "float nan"},
        {".inf", "float inf"},
        {".Inf", "float inf"},
        {".INF", "float inf"},
        {"+.inf", "float inf"},
        {"+.Inf", "float inf"},
        {"+.INF", "float inf"},
        {"-.inf", "float -inf"},
        {"-.Inf", "float -inf"},
        {"-.INF", "float -inf"},
        {"yES", "text"},
        {"tRUE", "text"},
        {"nULL", "text"},
        {"oN", "text"},
        {".iNf", "text"},
        {"nan", "text"},
        {"inf", "text"},
        {"yes2", "text"},
        {"<<", "text"},
    });
}

// A digit must follow the dot directly. An underscore may stand between digits, as in .5_5, but
// not at the end, although 1_ is accepted as an integer.
TEST(ResolvePlain, ALeadingDotIsAFractionOrText) {
    expectResolutions({
        {".5", "float 0.5"},
        {".5e3", "float 500"},
        {".5E-1", "float 0.050000000000000003"},
        {".5_5", "float 0.55000000000000004"},
        {".", "text"},
        {".e3", "text"},
        {"._5", "text"},
        {".5_", "text"},
        {".5.", "text"},
        {".5e", "text"},
        {".5e999", "float inf"},
        {"._5e999", "text"},
    });
}

// Month and day are checked against the calendar: 2000-02-29 is a date, 2001-02-29 is not. With T
// or t between date and time a zone is required; with a single space none is allowed. Clock fields
// may have one digit, but the hour of an offset needs two, and its highest accepted value here is
// 24.
TEST(ResolvePlain, DatesComeBeforeNumbersAndMustBeRealDates) {
    expectResolutions({
        {"2001-12-14", "timestamp"},
        {"2001-1-2", "timestamp"},
        {"2000-02-29", "timestamp"},
        {"2001-12-14t21:59:43.10-05:00", "timestamp"},
        {"2001-12-14T21:59:43Z", "timestamp"},
        {"2001-12-14T2:5:4+24:00", "timestamp"},
        {"2001-12-14 21:59:43.10", "timestamp"},
        {"2001-12-14 21:59:43", "timestamp"},
        {"2001-02-29", "text"},
        {"2001-13-01", "text"},
        {"2001-12-32", "text"},
        {"2001-012-14", "text"},
        {"20011-12-14", "text"},
        {"201-12-14", "text"},
        {"2001-12-14T21:59:43", "text"},
        {"2001-12-14 21:59:43Z", "text"},
        {"2001-12-14 21:59:43.10 -5", "text"},
        {"2001-12-14  21:59:43", "text"},
        {"2001-12-14 24:00:00", "text"},
        {"2001-12-14 23:60:00", "text"},
        {"2001-12-14T21:59:43.Z", "text"},
        {"2001-12-14T21:59:43+5:00", "text"},
        {"2001-12-14T21:59:43+25:00", "text"},
        {"2001-12-14T21:59:43z", "text"},
    });
}

// A leading zero alone means octal, so 010 is 8, the same base as the 0o prefix. The last rows are
// the two ends of the signed 64-bit range.
TEST(ResolvePlain, IntegersInEveryBaseWithUnderscoresAndSigns) {
    expectResolutions({
        {"0", "int 0"},
        {"-0", "int 0"},
        {"+12", "int 12"},
        {"8088", "int 8088"},
        {"8_088", "int 8088"},
        {"1_", "int 1"},
        {"010", "int 8"},
        {"0o17", "int 15"},
        {"0O17", "int 15"},
        {"0x1F98", "int 8088"},
        {"0X1f98", "int 8088"},
        {"0x_1F", "int 31"},
        {"0b101", "int 5"},
        {"0B101", "int 5"},
        {"-0b101", "int -5"},
        {"+0x10", "int 16"},
        {"9223372036854775807", "int 9223372036854775807"},
        {"-9223372036854775808", "int -9223372036854775808"},
        {"0x7FFFFFFFFFFFFFFF", "int 9223372036854775807"},
    });
}

// Decimal 2^63 no longer fits a signed integer and becomes unsigned; 2^64 fits neither and becomes
// a float. Negative numbers have no unsigned step, so one below the signed minimum goes straight
// to float. Hexadecimal has no float form to fall back on, so overflow there gives text.
TEST(ResolvePlain, AboveTheSignedRangeAnUnsignedIntegerThenAFloat) {
    expectResolutions({
        {"9223372036854775808", "uint 9223372036854775808"},
        {"18446744073709551615", "uint 18446744073709551615"},
        {"0xFFFFFFFFFFFFFFFF", "uint 18446744073709551615"},
        {"01777777777777777777777", "uint 18446744073709551615"},
        {"18446744073709551616", "float 1.8446744073709552e+19"},
        {"-9223372036854775809", "float -9.2233720368547758e+18"},
        {"-18446744073709551615", "float -1.8446744073709552e+19"},
        {"0x10000000000000000", "text"},
        {"-0x8000000000000001", "text"},
    });
}

// The plus sign must not change the type: with or without it, 2^63 is unsigned and 2^64 a float.
// Only one sign is taken.
TEST(ResolvePlain, TheUnsignedFormTakesThePlusSignOfTheSignedForm) {
    expectResolutions({
        {"+9223372036854775808", "uint 9223372036854775808"},
        {"+18446744073709551615", "uint 18446744073709551615"},
        {"+18_446_744_073_709_551_615", "uint 18446744073709551615"},
        {"+0xFFFFFFFFFFFFFFFF", "uint 18446744073709551615"},
        {"+0b1000000000000000000000000000000000000000000000000000000000000000",
         "uint 9223372036854775808"},
        {"+0o1777777777777777777777", "uint 18446744073709551615"},
        {"+01777777777777777777777", "uint 18446744073709551615"},
        {"+18446744073709551616", "float 1.8446744073709552e+19"},
        {"++1", "text"},
        {"+-1", "text"},
        {"-+1", "text"},
        {"+0x10000000000000000", "text"},
    });
}

// Overflow gives a signed infinity and underflow a signed zero, not text. The two e292 rows
// straddle the largest double, 1.7976931348623157e308: the first equals it, the second rounds to
// infinity. Trailing characters still make the whole scalar text.
TEST(ResolvePlain, TheFloatFormIsAFloatWhateverItsMagnitude) {
    expectResolutions({
        {"1e400", "float inf"},
        {"-1e400", "float -inf"},
        {"+1e400", "float inf"},
        {"1.5E+999999999999999999999", "float inf"},
        {"1_0e400", "float inf"},
        {"-.5e400", "float -inf"},
        {"1e-400", "float 0"},
        {"-1e-400", "float -0"},
        {"17976931348623157e292", "float 1.7976931348623157e+308"},
        {"17976931348623159e292", "float inf"},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000",
         "float inf"},
        {"1e400x", "text"},
        {"1e400.5", "text"},
    });
}

// 08 is no octal number because of its 8, so it falls through to the decimal float form and gives
// 8.
TEST(ResolvePlain, FloatsAfterIntegersFailed) {
    expectResolutions({
        {"1.5", "float 1.5"},
        {"1.", "float 1"},
        {"-.5", "float -0.5"},
        {"+.5", "float 0.5"},
        {"1e3", "float 1000"},
        {"1E+3", "float 1000"},
        {"8088.9", "float 8088.8999999999996"},
        {"1_000.5", "float 1000.5"},
        {"08", "float 8"},
        {"0_8", "float 8"},
        {"1e-400", "float 0"},
        {"0x1p3", "text"},
        {"1.5m", "text"},
        {"1e", "text"},
        {"1.2.3", "text"},
    });
}

// A prefix without digits, a digit outside its base and a leading underscore each rule out a
// number.
TEST(ResolvePlain, EverythingElseIsText) {
    expectResolutions({
        {"256k", "text"},
        {"info", "text"},
        {"-", "text"},
        {"+", "text"},
        {"-_", "text"},
        {"0x", "text"},
        {"0o", "text"},
        {"0b2", "text"},
        {"0o8", "text"},
        {"_1", "text"},
        {"1 g", "text"},
        {"--1", "text"},
        {"1-1", "text"},
        {"a1", "text"},
        {"é", "text"},
    });
}

// False as the second argument switches off only the date step. The full date then fails as a
// number too, because of its inner dashes, while 2001 remains an integer.
TEST(ResolvePlain, ContentUnderAnExplicitTagIsNotReadAsADate) {
    EXPECT_EQ(describe(resolvePlain("2001-12-14", false)), "text");
    EXPECT_EQ(describe(resolvePlain("2001", false)), "int 2001");
}

}  // namespace

}  // namespace velmora
