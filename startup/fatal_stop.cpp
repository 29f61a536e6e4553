#include "startup/fatal_stop.h"

#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

bool isWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void stopOnError(const Status& status) {
    if (!status.ok()) {
        doPanic(status.error());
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
    std::_Exit(2);
}

}  // namespace velmora
