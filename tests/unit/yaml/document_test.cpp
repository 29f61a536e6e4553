#include "yaml/document.h"

#include <gtest/gtest.h>

#include <string>

#include "yaml/record.h"

namespace velmora {

namespace {

struct Merged {
    std::string yaml;
    std::string xss;
};

// Anchored nodes stand anywhere, inside collections whose own contents no
// record reads; each must still serve the aliases that merge it.
const Merged kAnchoredAnywhere[] = {
    {"x: [&m {Xss: 1k}]\n<<: *m\n", "1k"},
    {"x: {y: &m {Xss: 2k}}\n<<: *m\n", "2k"},
    {"x: [[[&m {Xss: 3k}]]]\n<<: [*m]\n", "3k"},
    {"x: {y: [&m {<<: &n {Xss: 5k}}]}\n<<: *m\n", "5k"},
    {"x: [&m {z: [1, 2], Xss: 6k}]\n<<: {<<: *m}\n", "6k"},
};

TEST(ParseFirstDocument, AnAnchorInAnUnreadCollectionStillServesItsAliases) {
    for (const Merged& c : kAnchoredAnywhere) {
        std::string xss;
        Status decoded = decodeRecord(c.yaml, {{"Xss", &xss}}, "record");
        EXPECT_TRUE(decoded.ok()) << c.yaml << (decoded.ok() ? "" : decoded.error().text());
        EXPECT_EQ(xss, c.xss) << c.yaml;
    }
}

TEST(ParseFirstDocument, KeepsNoNodesBelowCollectionsThatNoRecordReads) {
    std::string list = "x: [";
    std::string nested = "y: {a: {b: [";
    for (int i = 0; i < 10000; ++i) {
        list += "1, ";
        nested += "{c: 1}, ";
    }
    for (const std::string& yaml : {list + "1]\n", nested + "1]}}\n"}) {
        Result<YamlDocument> document = parseFirstDocument(yaml);
        ASSERT_TRUE(document) << document.error().text();
        // The root mapping, its key and the collection standing as its value.
        EXPECT_EQ(document->nodes.size(), 3U) << yaml.substr(0, 12);
    }
}

}  // namespace

}  // namespace velmora
