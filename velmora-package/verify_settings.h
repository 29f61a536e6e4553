#pragma once

#include <optional>
#include <string>

#include "release/config.h"
#include "release/next_version.h"
#include "velmora-package/verify_report.h"

namespace velmora {

// config.yaml in `root`, or the one the pending package brings in its place,
// decoded onto the defaults and validated as the starter's settings step
// does, the failure being the very error it stops with; the settled
// settings, or nothing when the start would stop there.
std::optional<Config> checkSettings(VerifyReport& report, const std::string& root,
                                    const NextVersion& next);

// The four memory sizes of `config` as the JVM will read them.
void checkMemorySizes(VerifyReport& report, const Config& config);

}  // namespace velmora
