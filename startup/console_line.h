#pragma once

#include <string_view>

namespace velmora {

// Writes `text` and one LF to standard output at once, unbuffered, so that a
// line is on screen before the program's next step (a wait, a child).
void consoleLine(std::string_view text);

}  // namespace velmora
