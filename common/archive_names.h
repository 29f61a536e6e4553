#pragma once

#include <string>
#include <vector>

#include "common/error.h"

// The stored names of an archive's entries, in central directory order.
Result<std::vector<std::string>> zipEntryNames(const std::string& archive);
