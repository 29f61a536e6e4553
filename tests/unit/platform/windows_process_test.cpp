// The Windows backend's child processes, run on real test programs: full
// 32-bit exit codes, arguments and input delivered intact, and a child that
// stops reading.

#include <windows.h>

#include <gtest/gtest.h>

#include "base/path.h"
#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"
#include "tests/support/windows_scratch.h"

namespace velmora {

namespace {

// Found from the place of the running test program and not from the working directory, so the
// tests can be started anywhere.
std::string testProgram(const std::string& name) {
    return joinPath({dirPath(*platform::executablePath()), "..", "test-programs", name + ".exe"});
}

// Sets an environment variable of this process, and so of its children, for
// one scope.
class ScopedVariable {
  public:
    // Children get a copy of this process's variables when they start, so the object must exist
    // before runProcess is called. Its destructor removes the variable whatever it held before.
    ScopedVariable(const std::string& name, const std::string& value)
        : name_(platform::windows::widen(name)) {
        ::SetEnvironmentVariableW(name_.c_str(), platform::windows::widen(value).c_str());
    }
    // A copy would remove the variable when it went away, while the original still needs it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_.c_str(), nullptr); }

  private:
    std::wstring name_;
};

TEST(WindowsRunProcess, ReportsTheWhole32BitExitCode) {
    const std::string probe = testProgram("console_probe");
    // The values sit at the edges where a narrower type would lose bits: 65536 cut to 16 bits
    // would read as 0, a success, and 0xC0000005, the status of an access violation, is negative
    // as a signed 32-bit number.
    for (std::uint32_t status : {0U, 1U, 255U, 65535U, 65536U, 0xC0000005U}) {
        Result<platform::ChildOutcome> outcome = platform::runProcess(
            probe, "console_probe", {"exit", std::to_string(status)}, std::nullopt, {});
        ASSERT_TRUE(outcome) << outcome.error().text();
        EXPECT_EQ(outcome->status, status);
        EXPECT_TRUE(outcome->feedError.ok());
    }
}

TEST(WindowsRunProcess, ChildGetsItsArgumentsAndInputThenEndOfInput) {
    ScratchDir dir;
    const std::string record = dir / "record.txt";
    ScopedVariable recordTo("FAKE_JVM_RECORD", record);
    const std::vector<std::string> args = {"", "a b", "trailing\\", "say \"hi\"", "C:\\x y\\"};
    // The program started and the name it is told are separate: fake_jvm runs, while its command
    // line begins with the java.exe path.
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(testProgram("fake_jvm"), "..\\jre\\bin\\java.exe", args,
                             platform::StandardInput{"k\r\ney\r\n", {}}, {});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->status, 0U);
    std::string text = *platform::readFile(record);
    EXPECT_NE(text.find("arg=\narg=a b\narg=trailing\\\narg=say \"hi\"\narg=C:\\x y\\\n"),
              std::string::npos)
        << text;
    // The input in hexadecimal: 6b is k, 65 79 is ey, and each 0d0a is a line end that arrived
    // untranslated.
    EXPECT_NE(text.find("stdin=6b0d0a65790d0a\n"), std::string::npos) << text;
}

TEST(WindowsRunProcess, WithoutInputTheChildReadsTheNullDevice) {
    ScratchDir dir;
    ScopedVariable recordTo("FAKE_JVM_RECORD", dir / "record.txt");
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(testProgram("fake_jvm"), "java", {}, std::nullopt, {});
    ASSERT_TRUE(outcome) << outcome.error().text();
    // Nothing after the equals sign: the child met the end of input at once and did not wait on
    // the test's own console.
    EXPECT_NE(platform::readFile(dir / "record.txt")->find("stdin=\n"), std::string::npos);
}

TEST(WindowsRunProcess, AChildThatStopsReadingIsNoFeedingError) {
    ScopedVariable noReading("FAKE_JVM_READ", "0");
    ScopedVariable status("FAKE_JVM_EXIT", "3");
    // 4 MiB is far more than a pipe normally buffers, so the feeding is still under way when the
    // child exits unread. The broken pipe must not hide the child's own status, 3.
    const std::string input(4 << 20, 'k');
    Result<platform::ChildOutcome> outcome = platform::runProcess(
        testProgram("fake_jvm"), "java", {}, platform::StandardInput{input, {}}, {});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->status, 3U);
    EXPECT_TRUE(outcome->feedError.ok());
}

TEST(WindowsRunProcess, AProgramThatCannotStartIsNamedInTheError) {
    ScratchDir dir;
    const std::string missing = dir / "missing.exe";
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(missing, "missing.exe", {}, std::nullopt, {});
    ASSERT_FALSE(outcome);
    // The error gives the path that was to be started, not the name meant for the child.
    EXPECT_EQ(outcome.error().text(), "fork/exec " + missing + ": " +
                                          platform::windows::systemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(outcome.error().isNotExist());
}

}  // namespace

}  // namespace velmora
