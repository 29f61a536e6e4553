// The Windows backend's view of the running program and of the search for
// bare program names.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/windows/text.h"

namespace velmora {

namespace {

// Gives an environment variable of this process a value, or removes it, for
// one scope, and puts back what was there.
class ScopedVariable {
  public:
    // The old value is read in the initialiser list, before the body overwrites it. No value at
    // all, for the new or the old one, means the variable is absent.
    ScopedVariable(const std::string& name, const std::optional<std::string>& value)
        : name_(name), saved_(platform::environmentVariable(name)) {
        set(value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { set(saved_); }

  private:
    void set(const std::optional<std::string>& value) {
        // Kept in a variable of its own because the call below takes a pointer into it. An empty
        // text sets an empty variable, while a null pointer deletes it.
        std::wstring wideValue = value ? platform::windows::widen(*value) : std::wstring();
        ::SetEnvironmentVariableW(platform::windows::widen(name_).c_str(),
                                  value ? wideValue.c_str() : nullptr);
    }

    std::string name_;
    std::optional<std::string> saved_;
};

TEST(WindowsProgram, ExecutablePathIsTheFullPathOfThisProgram) {
    Result<std::string> path = platform::executablePath();
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(path->substr(1, 2), ":\\");
    // The last 15 characters: a backslash, ten for unit_tests and four for .exe.
    EXPECT_EQ(path->substr(path->size() - 15), "\\unit_tests.exe");
}

TEST(WindowsProgram, EnvironmentTellsEmptyFromMissingAndKeepsUtf8) {
    {
        ScopedVariable empty("VELMORA_TEST_VARIABLE", "");
        // Windows reports length 0 both for an empty and for a missing variable, so the two must
        // be told apart by the error code.
        EXPECT_EQ(platform::environmentVariable("VELMORA_TEST_VARIABLE"), "");
    }
    EXPECT_EQ(platform::environmentVariable("VELMORA_TEST_VARIABLE"), std::nullopt);
    // 1,005 bytes with the accented ending, to go past a small fixed buffer.
    std::string longValue(1000, 'v');
    longValue += "caf\xc3\xa9";
    ScopedVariable set("VELMORA_TEST_VARIABLE", longValue);
    EXPECT_EQ(platform::environmentVariable("VELMORA_TEST_VARIABLE"), longValue);
}

TEST(WindowsProgram, SearchPathSplitsOnSemicolonsOutsideQuotes) {
    // Quotes protect the semicolon in the second entry and are then dropped. The empty entry stays
    // in the directories but is skipped among the extensions, where "exe" also gains its dot.
    ScopedVariable path("PATH", "C:\\a;\"C:\\b;c\";;D:\\d");
    ScopedVariable extensions("PATHEXT", ".COM;exe;;.Bat");
    platform::SearchEnvironment env = platform::searchEnvironment();
    EXPECT_EQ(env.dirs, (std::vector<std::string>{"C:\\a", "C:\\b;c", "", "D:\\d"}));
    EXPECT_EQ(env.extensions, (std::vector<std::string>{".COM", ".exe", ".Bat"}));
    EXPECT_EQ(env.variableName, "%PATH%");
}

TEST(WindowsProgram, WithoutPathextTheUsualExtensionsAreTried) {
    // Removed, not emptied, so that the built-in list has to step in.
    ScopedVariable extensions("PATHEXT", std::nullopt);
    EXPECT_EQ(platform::searchEnvironment().extensions,
              (std::vector<std::string>{".COM", ".EXE", ".BAT", ".CMD"}));
}

}  // namespace

}  // namespace velmora
