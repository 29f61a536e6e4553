#include "startup/fatal_stop.h"

#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "startup/console_line.h"
#include "startup/installation_lock.h"

namespace velmora {

namespace {

bool isWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// What the operator typed must not outlive the stop: left in the console's
// input, the rest of the line would be read by whoever reads next, such as
// the shell that started the program, and run as a command. Only that line
// goes; what follows it is not the operator's answer to this stop.
void discardRestOfLine() {
    while (std::optional<unsigned char> c = platform::readStdinByte()) {
        if (*c == '\n') {
            return;
        }
    }
}

// Enter ends the wait, blanks before it are passed over, and the first other
// character ends it too, taking its line with it.
void waitForEnter() {
    while (std::optional<unsigned char> c = platform::readStdinByte()) {
        if (*c == '\n') {
            return;
        }
        if (!isWhiteSpace(*c)) {
            discardRestOfLine();
            return;
        }
    }
}

}  // namespace

void stopOnError(const Status& status) {
    if (!status.ok()) {
        doPanic(status.error());
    }
}

void doPanic(const Error& err) {
    // The wait may last until someone comes by; the operator who mends the
    // cause meanwhile and starts again must not find the installation taken
    // by an instance that will do nothing more in it. Given up before the
    // error shows, so that whoever reads it finds the installation free.
    releaseInstallationLocks();
    consoleLine("err:  " + err.text());
    waitForEnter();
    platform::writeStderr("panic: " + err.text() + "\n");
    std::_Exit(2);
}

}  // namespace velmora
