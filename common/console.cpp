/*
 * Prepares the console, runs child programs on it and ends the program when a step fails. Failures
 * in finding, running or feeding a child all lead to doPanic, which does not return, so code after
 * a call can rely on success. Quick Edit is the exception: its failures are printed and the
 * program goes on.
 */
#include "common/console.h"

#include <cstdlib>

#include "common/format.h"
#include "common/path.h"
#include "common/program_lookup.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kQuickEditMode = 0x0040;

bool isWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A bare name is searched for in the environment's search path; anything else is returned as
// given, unchecked.
Result<std::string> resolveProgram(const std::string& program) {
    if (!isBareName(program)) {
        return program;
    }
    LookupProbe probe{platform::isExecutableFile, platform::sameFile};
    return lookPath(program, platform::searchEnvironment(), probe);
}

}  // namespace

void consoleLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    platform::writeStdout(line);
}

std::string bootstrapConsole() {
    // Without a switch command this step is skipped, but a command that fails is fatal, as for any
    // child run here.
    if (std::optional<platform::Command> chcp = platform::codePageSwitchCommand()) {
        runOnConsole(chcp->program, chcp->args, std::nullopt);
    }
    Result<std::string> exePath = platform::executablePath();
    if (!exePath) {
        consoleLine("no exePath: " + exePath.error().text());
        doPanic(exePath.error());
    }
    std::string exeDir = dirPath(*exePath);
    consoleLine("exePath : " + *exePath);
    consoleLine("exeDir : " + exeDir);
    // A failed change is deliberately silent: the program then works relative
    // to the directory it was started in.
    (void)platform::changeDirectory(exeDir);
    return exeDir;
}

void runOnConsole(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& standardInput) {
    Result<std::string> path = resolveProgram(program);
    if (!path) {
        doPanic(path.error());
    }
    Result<platform::ChildOutcome> outcome =
        platform::runProcess(*path, program, args, standardInput);
    if (!outcome) {
        doPanic(outcome.error());
    }
    // The exit status is looked at before the feed error, so a child that failed and also left its
    // input unread is reported by its status.
    if (outcome->status != 0) {
        doPanic(Error(exitStatusText(outcome->status)));
    }
    if (outcome->feedError) {
        doPanic(*outcome->feedError);
    }
}

void disableQuickEdit() {
    consoleLine("disableQuickEdit");
    Result<platform::NativeHandle> handle = platform::stdinHandle();
    if (!handle) {
        consoleLine("GetStdHandle fail: " + handle.error().text());
        return;
    }
    Result<std::uint32_t> mode = platform::consoleMode(*handle);
    if (!mode) {
        consoleLine("GetConsoleMode fail: " + mode.error().text());
        return;
    }
    // Clears one bit and keeps the others: 0x1F7 becomes 0x1B7. A Status that tests true holds an
    // error.
    if (Status set = platform::setConsoleMode(*handle, *mode & ~kQuickEditMode)) {
        consoleLine("SetConsoleMode fail: " + set->text());
    }
}

void stopOnError(const Status& status) {
    if (status) {
        doPanic(*status);
    }
}

void doPanic(const Error& err) {
    consoleLine("err:  " + err.text());
    // Wait for Enter: blanks before it are passed over, and the first other
    // character ends the wait too, its line left unread.
    while (std::optional<unsigned char> c = platform::readStdinByte()) {
        if (*c == '\n' || !isWhiteSpace(*c)) {
            break;
        }
    }
    platform::writeStderr("panic: " + err.text() + "\n");
    // Ends the process without running destructors or atexit handlers.
    std::_Exit(2);
}
