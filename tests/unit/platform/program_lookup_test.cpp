/*
 * These tests check how a bare program name is resolved against a list of directories and
 * extensions. The lookup asks about files only through a probe, which an in-memory table answers
 * here, so no real program has to exist and Windows rules can be tried on either platform. A
 * result is either the full path found or an error whose exact text is compared.
 */
#include "platform/program_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora::platform {

namespace {

// A file system of executables, each path mapped to the identity of its file
// (two paths with one identity are one file, as through a link).
struct FakeFiles {
    std::map<std::string, int> files;

    // The returned functions hold a pointer to this object, so it must outlive the probe.
    LookupProbe probe() const {
        return LookupProbe{[this](const std::string& p) { return files.count(p) > 0; },
                           [this](const std::string& a, const std::string& b) {
                               // Both paths must be present before at() is called, which throws
                               // for a missing key.
                               return files.count(a) && files.count(b) &&
                                      files.at(a) == files.at(b);
                           }};
    }
};

const char kSep = platform::kPathSeparator;

std::string in(const std::string& dir, const std::string& name) {
    return dir + kSep + name;
}

struct LookupCase {
    const char* what;
    std::map<std::string, int> files;
    bool windowsRules;     // extensions present: the current directory is checked
    std::string expected;  // a path, or "!" + the start of the error
};

TEST(LookPath, RefusesWhatTheCurrentDirectoryOffers) {
    // The directories are absolute in the form of the platform the test runs on, since hits in
    // relative ones are refused.
    const std::string sys = kSep == '\\' ? "C:\\windows\\system32" : "/usr/bin";
    const std::string other = kSep == '\\' ? "C:\\tools" : "/opt/tools";
    // With extensions, a hit in the current directory blocks the lookup unless the search path
    // leads to the same file. Identities 2 and 1 for chcp.com are therefore refused, while 1 and 1
    // give the path in the system directory.
    const LookupCase cases[] = {
        {"found on the path", {{in(sys, "chcp.com"), 1}}, true, in(sys, "chcp.com")},
        {"first extension that exists",
         {{in(sys, "chcp.exe"), 1}, {in(sys, "chcp.com"), 2}},
         true,
         in(sys, "chcp.com")},
        {"earlier directory wins",
         {{in(sys, "chcp.com"), 1}, {in(other, "chcp.com"), 2}},
         true,
         in(sys, "chcp.com")},
        {"only in the current directory",
         {{"chcp.com", 1}},
         true,
         "!exec: \"chcp\": cannot run executable found relative to current directory"},
        {"a different file in the current directory",
         {{"chcp.com", 2}, {in(sys, "chcp.com"), 1}},
         true,
         "!exec: \"chcp\": cannot run executable found relative to current directory"},
        {"the same file in both places",
         {{"chcp.com", 1}, {in(sys, "chcp.com"), 1}},
         true,
         in(sys, "chcp.com")},
        {"nowhere", {}, true, "!exec: \"chcp\": executable file not found in %PATH%"},
        {"no extensions: the current directory is never looked at",
         {{"chcp", 1}},
         false,
         "!exec: \"chcp\": executable file not found in $PATH"},
        {"no extensions: found on the path",
         {{"chcp", 1}, {in(sys, "chcp"), 2}},
         false,
         in(sys, "chcp")},
    };
    for (const LookupCase& c : cases) {
        FakeFiles fs{c.files};
        platform::SearchEnvironment env;
        // The empty entry comes first on purpose: it must not stand for the current directory.
        // Without extensions, a "chcp" lying there is still reported as not found.
        env.dirs = {"", sys, other};
        if (c.windowsRules) {
            // The order decides: when chcp.exe and chcp.com are in one directory, chcp.com is
            // chosen.
            env.extensions = {".com", ".exe", ".bat"};
            env.variableName = "%PATH%";
        } else {
            env.variableName = "$PATH";
        }
        Result<std::string> found = lookPath("chcp", env, fs.probe());
        // The leading mark is cut off before the comparison. Every expected value is non-empty,
        // which front() requires.
        if (c.expected.front() == '!') {
            ASSERT_FALSE(found.ok()) << c.what;
            EXPECT_EQ(found.error().text(), c.expected.substr(1)) << c.what;
        } else {
            ASSERT_TRUE(found.ok()) << c.what << ": " << found.error().text();
            EXPECT_EQ(*found, c.expected) << c.what;
        }
    }
}

TEST(LookPath, RelativeSearchPathEntriesAreRefused) {
    FakeFiles fs{{{in("bin", "tool"), 1}}};
    // The tool does exist under "bin", but that directory depends on the current one, so the
    // answer is a refusal and not "not found".
    platform::SearchEnvironment env{{"bin"}, {}, "$PATH"};
    Result<std::string> found = lookPath("tool", env, fs.probe());
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().text(),
              "exec: \"tool\": cannot run executable found relative to current directory");
}

// Both kinds of slash count on either platform.
TEST(IsBareName, AnySeparatorMakesAPath) {
    EXPECT_TRUE(isBareName("chcp"));
    EXPECT_FALSE(isBareName("bin\\velmora.exe"));
    EXPECT_FALSE(isBareName("../jre/bin/java.exe"));
}

}  // namespace

}  // namespace velmora::platform
