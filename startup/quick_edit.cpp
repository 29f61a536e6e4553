/*
 * Reads the console input's mode and writes it back with one bit cleared; the first step that
 * fails prints its error and ends the attempt.
 */
#include "startup/quick_edit.h"

#include <cstdint>

#include "platform/platform.h"
#include "startup/console_line.h"

namespace velmora {

namespace {

constexpr std::uint32_t kQuickEditMode = 0x0040;

}  // namespace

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
    // The new mode replaces the old one whole, so the other bits are carried over: 0x01F7 becomes
    // 0x01B7.
    if (Status set = platform::setConsoleMode(*handle, *mode & ~kQuickEditMode); !set.ok()) {
        consoleLine("SetConsoleMode fail: " + set.error().text());
    }
}

}  // namespace velmora
