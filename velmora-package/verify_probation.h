#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "velmora-package/verify_report.h"

namespace velmora {

// Notes what the upgrade journal of the installation at `root` says of the
// installed version: on probation (with the starts counted), or a put-back
// that the next start finishes.
void noteProbation(VerifyReport& report, const std::string& root);

// Why the launcher refuses the pending package, named by the task file's
// `taskContent` and opened at `packagePath`: its version was put back and its
// bytes are the same. None when it may be applied.
std::optional<Error> refusalOfPending(const std::string& root, const std::string& taskContent,
                                      const std::string& packagePath);

}  // namespace velmora
