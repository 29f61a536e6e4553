#include "startup/console_line.h"

#include <string>

#include "platform/platform.h"

namespace velmora {

void consoleLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    platform::writeStdout(line);
}

}  // namespace velmora
