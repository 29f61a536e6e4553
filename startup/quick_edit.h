#pragma once

namespace velmora {

// Clears Quick Edit on the console input, so that a click into the window
// cannot freeze the service's output; reports failures and goes on.
void disableQuickEdit();

}  // namespace velmora
