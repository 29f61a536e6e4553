#pragma once

#include "platform/platform.h"

struct zip_source;
struct zip_error;

namespace velmora {

// A libzip source that reads `file` by offset through its open handle and
// never opens anything by name. `file` must outlive the source and every
// archive opened from it. Null, with `error` set, when it cannot be made.
zip_source* inputFileSource(const platform::InputFile& file, zip_error* error);

}  // namespace velmora
