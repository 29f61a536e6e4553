/*
 * These tests pin down how an environment block is split into names and filtered before it is
 * handed on. One test fixes where the name of an entry ends. The others run whole lists through
 * the filter, with the name comparison passed in as a function, so one set of entries is checked
 * under both exact and caseless matching.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

const std::vector<std::string> kWithheld = {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS",
                                            "_JAVA_OPTIONS"};

// Folds only A to Z, so the result does not depend on the locale. Comparing sizes first keeps b[i]
// in range.
bool asciiCaseless(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

TEST(Environment, NameRunsToTheFirstEqualsSignAfterTheFirstPlace) {
    // The search for the equals sign starts at index 1, so "=C:=C:\dir" gives "=C:". With no such
    // sign the whole entry is the name, as for "NOVALUE" and "=".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"PATH=/bin", "PATH"}, {"A==b", "A"},          {"=C:=C:\\dir", "=C:"},
        {"EMPTY=", "EMPTY"},   {"NOVALUE", "NOVALUE"}, {"=", "="},
    };
    for (const auto& [entry, name] : cases) {
        EXPECT_EQ(platform::variableName(entry), name) << entry;
    }
}

TEST(Environment, WithholdsExactlyTheNamedVariables) {
    // Of these ten entries exact matching drops three: JAVA_TOOL_OPTIONS and both _JAVA_OPTIONS
    // forms, with and without a value. Caseless matching also drops the two in other letter case,
    // leaving five.
    const std::vector<std::string_view> environment = {
        "=C:=C:\\dir",
        "JAVA_TOOL_OPTIONS=-javaagent:x.jar",
        "JAVA_TOOL_OPTIONS_X=kept",
        "XJAVA_TOOL_OPTIONS=kept",
        "java_tool_options=-javaagent:x.jar",
        "Jdk_Java_Options=@file",
        "_JAVA_OPTIONS",
        "_JAVA_OPTIONS==-Xmx1g",
        "PATH=/bin:JAVA_TOOL_OPTIONS=x",
        "VALUE_NAMES_IT=JDK_JAVA_OPTIONS",
    };
    struct Case {
        const char* how;
        std::function<bool(std::string_view, std::string_view)> same;
        std::vector<std::string_view> kept;
    };
    const Case cases[] = {
        {"exactly",
         std::equal_to<>(),
         {"=C:=C:\\dir", "JAVA_TOOL_OPTIONS_X=kept", "XJAVA_TOOL_OPTIONS=kept",
          "java_tool_options=-javaagent:x.jar", "Jdk_Java_Options=@file",
          "PATH=/bin:JAVA_TOOL_OPTIONS=x", "VALUE_NAMES_IT=JDK_JAVA_OPTIONS"}},
        {"in any letter case",
         asciiCaseless,
         {"=C:=C:\\dir", "JAVA_TOOL_OPTIONS_X=kept", "XJAVA_TOOL_OPTIONS=kept",
          "PATH=/bin:JAVA_TOOL_OPTIONS=x", "VALUE_NAMES_IT=JDK_JAVA_OPTIONS"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::withoutVariables(environment, kWithheld, c.same), c.kept) << c.how;
    }
}

TEST(Environment, NothingWithheldKeepsEverythingInOrder) {
    const std::vector<std::string_view> environment = {"B=2", "A=1", "JAVA_TOOL_OPTIONS=x"};
    // An empty list of names matches nothing, and comparing vectors also proves that the entries
    // are not sorted.
    EXPECT_EQ(
        platform::withoutVariables(environment, std::vector<std::string>{}, std::equal_to<>()),
        environment);
}

}  // namespace

}  // namespace velmora
