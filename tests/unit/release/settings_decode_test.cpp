/*
 * Pins how decodeConfig turns YAML text into a Config: which keys match, how scalars become text,
 * integers or switches, and how aliases and merges are applied. Most tests are tables that run
 * through decode, which starts from a default Config and returns the record together with the
 * error text. Errors come in two kinds. Mismatches of type are collected in one list while the
 * other keys still apply, whereas faults of syntax, tags, merges or aliasing give a single
 * message. The texts are compared whole, so wording and line numbers are part of what is fixed
 * here.
 */
#include "release/config.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

namespace {

// An empty error means success. The config is kept on failure too, since keys that fit are applied
// despite mismatches elsewhere.
struct Outcome {
    Config config;
    std::string error;
};

Outcome decode(std::string_view yaml) {
    Outcome out;
    if (Status failed = decodeConfig(yaml, out.config); !failed.ok()) {
        out.error = failed.error().text();
    }
    return out;
}

// The record with its text fields empty and its port 0. The switches are left as Config sets them,
// so a new field whose default is not its zero value has to be cleared here as well.
Config zero() {
    Config c;
    c.Xss = c.Xms = c.Xmx = c.Xmn = c.LogLevel = "";
    c.AdminPort = 0;
    return c;
}

// Builds the text expected for collected mismatches: one heading, then each entry on a line of its
// own, indented by two spaces.
std::string unmarshalErrors(std::initializer_list<std::string_view> entries) {
    std::string text = "yaml: unmarshal errors:";
    for (std::string_view entry : entries) {
        text += "\n  ";
        text += entry;
    }
    return text;
}

// Blank text and comments hold no document at all, so the defaults stay. This differs from a
// document whose content is null, which clears the record.
TEST(DecodeConfig, NoDocumentChangesNothing) {
    for (const char* yaml : {"", "\n\n", "# only a comment\n  # and another\n", "   \n  \n"}) {
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        EXPECT_EQ(out.config, Config{}) << yaml;
    }
}

// A bare "---" is enough to open a document, and with nothing after it its content is null.
TEST(DecodeConfig, ANullDocumentZeroesTheRecord) {
    for (const char* yaml : {"---\n", "~\n", "null", "--- ~\n", "--- !!null\n"}) {
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        EXPECT_EQ(out.config, zero()) << yaml;
    }
}

// Neither "xmx" nor "XMX" is the key "Xmx". "LogLevel" is the name of the field but not of its
// key, which is "logLevel", so it is passed over like any unknown key.
TEST(DecodeConfig, KeysReplaceOnlyTheirFieldsMatchedExactly) {
    Config expected;
    expected.Xmx = "4096m";
    EXPECT_EQ(decode("Xmx: 4096m\n").config, expected);
    EXPECT_EQ(decode("xmx: 1g\nLogLevel: debug\nXMX: 2g\nother: [1, 2]\n").config, Config{});
    EXPECT_EQ(decode("{Xmx: 4096m}").config, expected);
}

TEST(DecodeConfig, ARepeatedKeyIsDecodedEachTimeAndTheLastWins) {
    EXPECT_EQ(decode("adminPort: 1\nadminPort: 2\n").config.AdminPort, 2);
    EXPECT_EQ(decode("adminPort: \"x\"\nadminPort: 2\n").error,
              unmarshalErrors({"line 1: cannot unmarshal !!str `x` into int"}));
}

// The text is kept as written even where it would read as a number, a date or a switch, so 010
// stays "010". Quotes, escapes and folding are resolved, and !!binary is decoded, "MWs=" giving
// "1k". A null gives empty text, but a quoted "~" is a string and stays.
TEST(DecodeConfig, TextFieldsTakeAnyScalarAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"Xss: 512", "512"},
        {"Xss: 010", "010"},
        {"Xss: 1e3", "1e3"},
        {"Xss: 0x_1F", "0x_1F"},
        {"Xss: yes", "yes"},
        {"Xss: 2001-12-14", "2001-12-14"},
        {"Xss: .inf", ".inf"},
        {"Xss: 'it''s'", "it's"},
        {"Xss: \"a\\tb\"", "a\tb"},
        {"Xss: >\n  folded\n  lines\n", "folded lines\n"},
        {"Xss: plain\n  continued", "plain continued"},
        {"Xss: !!int 12", "12"},
        {"Xss: !!str", ""},
        {"Xss: \"~\"", "~"},
        {"Xss: !custom  x", "x"},
        {"Xss:", ""},
        {"Xss: ~", ""},
        {"Xss: NULL", ""},
        {"Xss: !!null", ""},
        {"Xss: !!binary MWs=", "1k"},
    };
    for (const auto& [yaml, text] : cases) {
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        EXPECT_EQ(out.config.Xss, text) << yaml;
    }
}

// 010 is octal and gives 8, while 08 is no octal number and gives 8 as a decimal. Fractions are
// cut towards zero, so -8088.9 gives -8088. One below the smallest integer is still accepted,
// because as a double it rounds to exactly that smallest value. An empty value or null gives 0.
TEST(DecodeConfig, AdminPortTakesIntegersAndTruncatedFloatsInRange) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"0x1F98", 8088},
        {"8_088", 8088},
        {"8088.9", 8088},
        {"-8088.9", -8088},
        {"010", 8},
        {"08", 8},
        {"-1", -1},
        {"0", 0},
        {"", 0},
        {"~", 0},
        {"1e3", 1000},
        {"-0b101", -5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", INT64_MIN},
        {"9.2e18", 9200000000000000000},
        {"!!float 12", 12},
        {"!!int \"12\"", 12},
        {"!<tag:yaml.org,2002:int> \"7\"", 7},
    };
    for (const auto& [value, port] : cases) {
        const std::string yaml = std::string("adminPort: ") + value;
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        EXPECT_EQ(out.config.AdminPort, port) << yaml;
    }
}

TEST(DecodeConfig, SwitchesTakeBooleanWordsAndNull) {
    const std::pair<const char*, bool> cases[] = {
        {"yes", true}, {"on", true},   {"Y", true}, {"True", true}, {"!!bool ON", true},
        {"no", false}, {"off", false}, {"", false}, {"~", false},
    };
    for (const auto& [value, on] : cases) {
        Config start;
        // Starting from the opposite value makes the test fail if the key is ignored. It also
        // shows that null switches off a switch that was on. decode cannot be used here, because
        // it starts from the defaults.
        start.IotdbEnabled = !on;
        Outcome out{start, ""};
        if (Status failed = decodeConfig(std::string("iotdbEnabled: ") + value, out.config);
            !failed.ok()) {
            out.error = failed.error().text();
        }
        EXPECT_EQ(out.error, "") << value;
        EXPECT_EQ(out.config.IotdbEnabled, on) << value;
    }
}

TEST(DecodeConfig, MismatchesNameLineTagValueAndTargetType) {
    const std::pair<const char*, const char*> cases[] = {
        {"adminPort: \"8088\"", "line 1: cannot unmarshal !!str `8088` into int"},
        {"adminPort: 'x'", "line 1: cannot unmarshal !!str `x` into int"},
        {"adminPort: true", "line 1: cannot unmarshal !!bool `true` into int"},
        {"adminPort: 2001-12-14", "line 1: cannot unmarshal !!timestamp `2001-12-14` into int"},
        {"adminPort: 2001-12-14 21:59:43",
         "line 1: cannot unmarshal !!timestamp `2001-12...` into int"},
        {"adminPort: 9223372036854775808", "line 1: cannot unmarshal !!int `9223372...` into int"},
        {"adminPort: 1e19", "line 1: cannot unmarshal !!float `1e19` into int"},
        {"adminPort: 9223372036854775807.0",
         "line 1: cannot unmarshal !!float `9223372...` into int"},
        {"adminPort: .inf", "line 1: cannot unmarshal !!float `.inf` into int"},
        {"adminPort: -.inf", "line 1: cannot unmarshal !!float `-.inf` into int"},
        {"adminPort: .nan", "line 1: cannot unmarshal !!float `.nan` into int"},
        {"adminPort: abcdefghij", "line 1: cannot unmarshal !!str `abcdefghij` into int"},
        {"adminPort: abcdefghijk", "line 1: cannot unmarshal !!str `abcdefg...` into int"},
        {"adminPort: !!str 1", "line 1: cannot unmarshal !!str `1` into int"},
        {"adminPort: !!binary MWs=", "line 1: cannot unmarshal !!binary `MWs=` into int"},
        {"adminPort: [1]", "line 1: cannot unmarshal !!seq into int"},
        {"adminPort:\n  a: 1", "line 2: cannot unmarshal !!map into int"},
        {"iotdbEnabled: 1", "line 1: cannot unmarshal !!int `1` into bool"},
        {"iotdbEnabled: \"true\"", "line 1: cannot unmarshal !!str `true` into bool"},
        {"iotdbEnabled: enabled", "line 1: cannot unmarshal !!str `enabled` into bool"},
        {"mqttEnabled: !flag yes", "line 1: cannot unmarshal !flag `yes` into bool"},
        {"mqttEnabled: ! yes", "line 1: cannot unmarshal ! `yes` into bool"},
        {"Xss: [a]", "line 1: cannot unmarshal !!seq into string"},
        {"Xss:\n  - a", "line 2: cannot unmarshal !!seq into string"},
        {"Xss:\n- a", "line 2: cannot unmarshal !!seq into string"},
        {"Xss: {a: 1}", "line 1: cannot unmarshal !!map into string"},
        {"Xss: !!set {a}", "line 1: cannot unmarshal !!set into string"},
        {"%TAG !e! tag:yaml.org,2002:\n---\nadminPort: !e!str 12",
         "line 3: cannot unmarshal !!str `12` into int"},
    };
    for (const auto& [yaml, entry] : cases) {
        EXPECT_EQ(decode(yaml).error, unmarshalErrors({entry})) << yaml;
    }
}

// A value's form, not its magnitude, decides its type: a float out of the
// double's range is still a float, and a "+" does not turn an unsigned integer
// into anything else.
TEST(DecodeConfig, OverflowingNumbersKeepTheTypeOfTheirForm) {
    // The limit between integer and float is that of an unsigned 64-bit number.
    // 18446744073709551616 is one past it and becomes a float, while +18446744073709551615 is
    // still an integer, only too large for the port.
    const std::pair<const char*, const char*> cases[] = {
        {"adminPort: 1e400", "line 1: cannot unmarshal !!float `1e400` into int"},
        {"adminPort: -1e400", "line 1: cannot unmarshal !!float `-1e400` into int"},
        {"adminPort: .5e999", "line 1: cannot unmarshal !!float `.5e999` into int"},
        {"adminPort: 1_0e400", "line 1: cannot unmarshal !!float `1_0e400` into int"},
        {"adminPort: !!float 1e400", "line 1: cannot unmarshal !!float `1e400` into int"},
        {"adminPort: 18446744073709551616",
         "line 1: cannot unmarshal !!float `1844674...` into int"},
        {"adminPort: +18446744073709551615",
         "line 1: cannot unmarshal !!int `+184467...` into int"},
        {"adminPort: +9223372036854775808", "line 1: cannot unmarshal !!int `+922337...` into int"},
        {"adminPort: +0xFFFFFFFFFFFFFFFF", "line 1: cannot unmarshal !!int `+0xFFFF...` into int"},
        {"adminPort: !!int +18446744073709551615",
         "line 1: cannot unmarshal !!int `+184467...` into int"},
        {"iotdbEnabled: 1e400", "line 1: cannot unmarshal !!float `1e400` into bool"},
        {"mqttEnabled: +18446744073709551615",
         "line 1: cannot unmarshal !!int `+184467...` into bool"},
    };
    for (const auto& [yaml, entry] : cases) {
        EXPECT_EQ(decode(yaml).error, unmarshalErrors({entry})) << yaml;
    }
}

// A text field has no range to exceed, so the same numbers that fail for the port are accepted
// here, plus sign and exponent included.
TEST(DecodeConfig, OverflowingNumbersAreTextForTextFieldsAsWritten) {
    for (const char* value : {"1e400", "-1e400", ".5e999", "+18446744073709551615",
                              "+9223372036854775808", "!!float 1e400"}) {
        const std::string yaml = std::string("Xmx: ") + value;
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        const std::string_view written(value);
        // The expected text is what follows the last space, which drops a leading tag: "!!float
        // 1e400" gives "1e400". Without a space the search returns npos, and adding 1 wraps to 0,
        // so the whole value is taken.
        EXPECT_EQ(out.config.Xmx, written.substr(written.find_last_of(' ') + 1)) << yaml;
    }
}

// Too small an exponent is not an overflow: 1e-400 becomes zero as a double, and its negative does
// too. With a plus sign the largest signed value is still in range, in decimal and in hexadecimal.
TEST(DecodeConfig, ATinyFloatIsZeroAndAPlusSignedIntegerInRangeIsAnInteger) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1e-400", 0},
        {"-1e-400", 0},
        {"+9223372036854775807", INT64_MAX},
        {"!!int +0x7FFFFFFFFFFFFFFF", INT64_MAX},
    };
    for (const auto& [value, port] : cases) {
        const std::string yaml = std::string("adminPort: ") + value;
        Outcome out = decode(yaml);
        EXPECT_EQ(out.error, "") << yaml;
        EXPECT_EQ(out.config.AdminPort, port) << yaml;
    }
}

TEST(DecodeConfig, ADocumentOfAnotherKindIsAMismatchOfTheRecord) {
    const std::pair<const char*, const char*> cases[] = {
        {"- a\n- b\n", "line 1: cannot unmarshal !!seq into starter.Config"},
        {"# settings\n\n[a, b]\n", "line 3: cannot unmarshal !!seq into starter.Config"},
        {"hello", "line 1: cannot unmarshal !!str `hello` into starter.Config"},
        {"12", "line 1: cannot unmarshal !!int `12` into starter.Config"},
        {"--- \"\"", "line 1: cannot unmarshal !!str `` into starter.Config"},
    };
    for (const auto& [yaml, entry] : cases) {
        EXPECT_EQ(decode(yaml).error, unmarshalErrors({entry})) << yaml;
    }
}

TEST(DecodeConfig, EveryMismatchIsListedInDocumentOrderAndGoodKeysStillApply) {
    Config config;
    Status failed = decodeConfig(
        "iotdbEnabled: 1\nXss: 1k\nadminPort: \"x\"\nnested:\n  a: [1]\nXmx:\n  - 2\n", config);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(),
              unmarshalErrors({"line 1: cannot unmarshal !!int `1` into bool",
                               "line 3: cannot unmarshal !!str `x` into int",
                               "line 7: cannot unmarshal !!seq into string"}));
    EXPECT_EQ(config.Xss, "1k");
}

TEST(DecodeConfig, AnAliasStandsForItsNodeAndMismatchesNameTheAnchoredLine) {
    EXPECT_EQ(decode("size: &s 1k\nXss: *s\nXms: *s\n").config.Xss, "1k");
    EXPECT_EQ(decode("key: &k Xmx\n*k : 3g\n").config.Xmx, "3g");
    EXPECT_EQ(decode("port: &p \"80\"\n\nadminPort: *p\n").error,
              unmarshalErrors({"line 1: cannot unmarshal !!str `80` into int"}));
    EXPECT_EQ(decode("adminPort: *nowhere\n").error,
              "yaml: line 1: unknown anchor 'nowhere' referenced");
}

TEST(DecodeConfig, MergeKeysApplyTheirMappingsWhereTheyStand) {
    // A merge acts at its place: it overrides keys before it and yields to keys after it. So Xmx
    // goes from 3g to 2g through base, and adminPort ends as 7. In a merged sequence the earlier
    // mapping wins, which gives logLevel warn over debug and Xms 6m over the 4m above. The mapping
    // "more" sets Xmx to 5g, but its own merge of base comes later and brings it back to 2g.
    const char* yaml =
        "base: &base {Xss: 1k, Xmx: 2g, adminPort: 1}\n"
        "more: &more {Xmx: 5g, Xmn: 9m, <<: *base}\n"
        "Xmx: 3g\n"
        "<<: *base\n"
        "Xms: 4m\n"
        "<<: [{Xms: 6m, logLevel: warn}, *more, {logLevel: debug, mqttEnabled: yes}]\n"
        "adminPort: 7\n";
    Config expected;
    expected.Xss = "1k";
    expected.Xmx = "2g";
    expected.Xms = "6m";
    expected.Xmn = "9m";
    expected.LogLevel = "warn";
    expected.MqttEnabled = true;
    expected.AdminPort = 7;
    Outcome out = decode(yaml);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.config, expected);
}

// A quoted "<<" is an ordinary, unknown key. In the last case the port is reported once, since the
// mapping under "base" is decoded only through the merge, with the line where it was written.
TEST(DecodeConfig, OnlyAPlainOrMergeTaggedKeyMerges) {
    EXPECT_EQ(decode("\"<<\": {Xss: 1k}").config, Config{});
    EXPECT_EQ(decode("!!merge <<: {Xss: 1k}").config.Xss, "1k");
    EXPECT_EQ(decode("base: &b {adminPort: x}\n<<: *b\n").error,
              unmarshalErrors({"line 1: cannot unmarshal !!str `x` into int"}));
}

TEST(DecodeConfig, AMergeOfAnythingButMappingsOrACycleEndsTheDecoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"<<: 5", "yaml: line 1: map merge requires map or sequence of maps as the value"},
        {"s: &s x\n<<: [{}, *s]",
         "yaml: line 2: map merge requires map or sequence of maps as the value"},
        {"s: &s [{}]\n<<: *s",
         "yaml: line 2: map merge requires map or sequence of maps as the value"},
        {"<<: [[{}]]", "yaml: line 1: map merge requires map or sequence of maps as the value"},
        {"&a {Xss: 1k, <<: *a}", "yaml: line 1: anchor 'a' value contains itself"},
        {"a: &a\n  b: 1\n  <<: *a\n<<: *a", "yaml: line 3: anchor 'a' value contains itself"},
    };
    for (const auto& [yaml, error] : cases) {
        EXPECT_EQ(decode(yaml).error, error) << yaml;
    }
}

// A value that contradicts its own tag is a fault whatever the target: "Xss: !!null x" fails
// although Xss takes any scalar. 2001 was no leap year, so February 29 is no date, and "MWs" lacks
// its padding. Keys are held to their tags too, as the last case shows.
TEST(DecodeConfig, ContentThatDoesNotFitItsStandardTagEndsTheDecoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"adminPort: !!int abc", "yaml: line 1: cannot decode !!str `abc` as a !!int"},
        {"adminPort: !!int 1.5", "yaml: line 1: cannot decode !!float `1.5` as a !!int"},
        {"adminPort: !!int 2001-12-14",
         "yaml: line 1: cannot decode !!str `2001-12-14` as a !!int"},
        {"iotdbEnabled: !!bool 1", "yaml: line 1: cannot decode !!int `1` as a !!bool"},
        {"Xss: !!null x", "yaml: line 1: cannot decode !!str `x` as a !!null"},
        {"Xss: !!timestamp 2001-02-29",
         "yaml: line 1: cannot decode !!str `2001-02-29` as a !!timestamp"},
        {"Xss: !!binary MWs", "yaml: line 1: !!binary value contains invalid base64 data"},
        {"other: 1\n!!int Xss: 1k", "yaml: line 2: cannot decode !!str `Xss` as a !!int"},
    };
    for (const auto& [yaml, error] : cases) {
        EXPECT_EQ(decode(yaml).error, error) << yaml;
    }
}

// Keys that are a sequence, a mapping, null or an integer match no field and cause no error. An
// explicit !!str tag leaves a key as text, so it still matches.
TEST(DecodeConfig, KeysThatAreNoTextAreSkipped) {
    EXPECT_EQ(decode("? [Xss]\n: 1k\n? {Xss: 1}\n: 2k\n~: 3k\n1: 4k\n").config, Config{});
    EXPECT_EQ(decode("!!str Xss: 1k").config.Xss, "1k");
}

// Syntax errors carry a line, but a control character or a broken UTF-8 byte is reported without
// one. An unclosed quote or bracket is reported on the line where it was opened, not at the end of
// the text.
TEST(DecodeConfig, SyntaxAndEncodingErrorsNameTheLineWhereTheReaderCan) {
    const std::pair<const char*, const char*> cases[] = {
        {"a: b: c", "yaml: line 1: mapping values are not allowed in this context"},
        {"x: 1\na: @x", "yaml: line 2: found character that cannot start any token"},
        {"a: 1\n- b\n", "yaml: line 2: did not find expected key"},
        {"a: \"abc\n\n", "yaml: line 1: found unexpected end of stream"},
        {"Xss: [a\n\n", "yaml: line 1: did not find expected ',' or ']'"},
        {"a: \x01", "yaml: control characters are not allowed"},
        {"a: \xff", "yaml: invalid leading UTF-8 octet"},
    };
    for (const auto& [yaml, error] : cases) {
        EXPECT_EQ(decode(yaml).error, error) << yaml;
    }
}

// Nothing after the first document is looked at, so the unclosed bracket in the third one raises
// no error. In the second input the first document is empty, which clears the record, and the Xss
// of the next one is not used.
TEST(DecodeConfig, OnlyTheFirstDocumentCounts) {
    Outcome out = decode("Xss: 1k\n---\nXss: 2k\n--- [unclosed\n");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.config.Xss, "1k");
    EXPECT_EQ(decode("---\n---\nXss: 2k\n").config, zero());
}

// Puts a byte order mark in front and widens each character with a zero byte, after it for little
// endian and before it for big endian. This is right for ASCII only. The brace form of the string
// is needed to keep the zero byte.
std::string utf16(std::string_view ascii, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

TEST(DecodeConfig, ByteOrderMarksSelectTheEncoding) {
    const std::string yaml = "Xmx: 4096m\nlogLevel: warn\n";
    Config expected;
    expected.Xmx = "4096m";
    expected.LogLevel = "warn";
    // The same settings are given as UTF-8 with a mark and as UTF-16 in both byte orders. All
    // three must decode alike, with the mark not taken as part of the first key.
    for (const std::string& data : {"\xEF\xBB\xBF" + yaml, utf16(yaml, true), utf16(yaml, false)}) {
        Outcome out = decode(data);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.config, expected);
    }
    // Lines are counted in the decoded text, so the messages are the same as for plain UTF-8
    // input.
    EXPECT_EQ(decode(utf16("x: 1\na: b: c\n", true)).error,
              "yaml: line 2: mapping values are not allowed in this context");
    EXPECT_EQ(decode(utf16("Xss: [a\n", false)).error,
              "yaml: line 1: did not find expected ',' or ']'");
}

// Ten levels of ten aliases each would stand for 10^10 nodes.
std::string laughs(const char* key) {
    std::string yaml = "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    // Each level lists the one below it ten times, so l1 stands for 100 scalars, l2 for 1000 and
    // l9 for 10^10, while the text itself grows by only one line a level.
    for (int level = 1; level <= 9; ++level) {
        const std::string below = "*l" + std::to_string(level - 1);
        yaml += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) {
            yaml += (i > 0 ? ", " : "") + below;
        }
        yaml += "]\n";
    }
    // The key decides whether the aliased value would be used by a field at all.
    return yaml + key + ": *l9\n";
}

TEST(DecodeConfig, AnExplosionOfAliasesIsRefusedBeforeItIsExpanded) {
    // The document is refused even when the alias sits under a key that no field has, so an unused
    // value does not escape the limit.
    EXPECT_EQ(decode(laughs("unknown")).error, "yaml: document contains excessive aliasing");
    EXPECT_EQ(decode(laughs("Xss")).error, "yaml: document contains excessive aliasing");

    // Merges are limited as well. Each level merges the one below it twice, so m30 would apply m0
    // 2^30 times, more than a thousand million, from some thirty lines of text.
    std::string merges = "m0: &m0 {Xss: 1k}\n";
    for (int level = 1; level <= 30; ++level) {
        const std::string below = "*m" + std::to_string(level - 1);
        merges += "m" + std::to_string(level) + ": &m" + std::to_string(level) + " {<<: [" + below +
                  ", " + below + "]}\n";
    }
    EXPECT_EQ(decode(merges + "<<: *m30\n").error, "yaml: document contains excessive aliasing");
}

// The counterpart of the refusals above: a thousand mappings each merge one small base, so the
// work grows only in step with the text. Reusing an anchor many times must stay allowed as long as
// the uses do not multiply each other.
TEST(DecodeConfig, ModestAliasingIsFine) {
    std::string yaml = "base: &b {Xss: 1k, Xms: 2m}\n";
    for (int i = 0; i < 1000; ++i) {
        yaml += 'k';
        yaml += std::to_string(i);
        yaml += ": {<<: *b}\n";
    }
    Outcome out = decode(yaml + "<<: *b\n");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.config.Xms, "2m");
}

}  // namespace

}  // namespace velmora
