/*
 * Checks yamlScalar in two ways: against the exact spelling expected, and by reading its output
 * back through decodeRecord. Both tests draw on one table, so a new row is covered by each.
 */
#include "yaml/write.h"

#include <gtest/gtest.h>

#include "yaml/record.h"

namespace velmora {

namespace {

// Double quotes mark text that would resolve to another type or that needs escapes; single quotes
// mark text that would clash with YAML syntax. So 2001-12-14 is quoted, while 2001-02-29, no real
// date, stays plain. Inside single quotes a quote is doubled: 'a becomes '''a'.
const std::pair<const char*, const char*> kWritten[] = {
    {"256k", "256k"},
    {"info", "info"},
    {"a-b_C9", "a-b_C9"},
    {"--", "--"},
    {"-a", "-a"},
    {"-1-", "-1-"},
    {"2001-02-29", "2001-02-29"},
    {"", "\"\""},
    {"~", "\"~\""},
    {"null", "\"null\""},
    {"yes", "\"yes\""},
    {"No", "\"No\""},
    {"on", "\"on\""},
    {"512", "\"512\""},
    {"010", "\"010\""},
    {"08", "\"08\""},
    {"1_000", "\"1_000\""},
    {"0x1F", "\"0x1F\""},
    {"-1", "\"-1\""},
    {"1e3", "\"1e3\""},
    {".5", "\".5\""},
    {".inf", "\".inf\""},
    {"2001-12-14", "\"2001-12-14\""},
    {"18446744073709551616", "\"18446744073709551616\""},
    {"+18446744073709551615", "\"+18446744073709551615\""},
    {"+9223372036854775808", "\"+9223372036854775808\""},
    {"1e400", "\"1e400\""},
    {"-1E+400", "\"-1E+400\""},
    {".5e999", "\".5e999\""},
    {"1_0e400", "\"1_0e400\""},
    {"-", "'-'"},
    {"---", "'---'"},
    {"---x", "'---x'"},
    {"...", "'...'"},
    {"- a", "'- a'"},
    {"?", "'?'"},
    {":", "':'"},
    {"?a", "?a"},
    {":a", ":a"},
    {"a:b", "a:b"},
    {"a: b", "'a: b'"},
    {"a:", "'a:'"},
    {"#a", "'#a'"},
    {"a#b", "a#b"},
    {"a #b", "'a #b'"},
    {"[a]", "'[a]'"},
    {"a[b], c", "a[b], c"},
    {"&a", "'&a'"},
    {"*a", "'*a'"},
    {"!a", "'!a'"},
    {"|", "'|'"},
    {">", "'>'"},
    {"%a", "'%a'"},
    {"@a", "'@a'"},
    {"`a", "'`a'"},
    {"'a", "'''a'"},
    {"\"a", "'\"a'"},
    {"it's", "it's"},
    {"a\"b", "a\"b"},
    {"back\\slash", "back\\slash"},
    {" a", "' a'"},
    {"a ", "'a '"},
    {"a b", "a b"},
    {"<<", "<<"},
    {"caf\xC3\xA9", "caf\xC3\xA9"},
    {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},
    {"a\nb", "\"a\\nb\""},
    {"a\tb", "\"a\\tb\""},
    {"\r\x1B\x7F", "\"\\r\\e\\x7F\""},
    {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
    {"\xEF\xBB\xBF"
     "x",
     "\"\\uFEFFx\""},
    {"\xC2\x85\xE2\x80\xA8", "\"\\N\\L\""},
};

TEST(YamlScalar, PlainUnlessItWouldReadAsAnotherTypeOrAsSyntax) {
    for (const auto& [text, written] : kWritten) {
        EXPECT_EQ(yamlScalar(text), written) << text;
    }
    // The table holds C strings, which end at the first NUL, so this text is passed with its
    // length.
    EXPECT_EQ(yamlScalar(std::string_view("a\0b", 3)), "\"a\\0b\"");
}

// The expected spellings are ignored here; what counts is that the value returns unchanged,
// whichever style was chosen.
TEST(YamlScalar, EveryWrittenTextReadsBackAsItself) {
    std::vector<std::string> texts;
    for (const auto& [text, written] : kWritten) {
        texts.emplace_back(text);
    }
    texts.emplace_back("a\0b", 3);
    // Blank lines and a space before a break are what line folding could lose.
    texts.emplace_back("two\n\nbreaks \n");
    for (const std::string& text : texts) {
        std::string read;
        Status failed = decodeRecord("Xss: " + yamlScalar(text) + "\n", {{"Xss", &read}}, "record");
        EXPECT_TRUE(failed.ok()) << text << ": " << (failed.ok() ? "" : failed.error().text());
        EXPECT_EQ(read, text);
    }
}

}  // namespace

}  // namespace velmora
