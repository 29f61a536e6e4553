#pragma once

#include <optional>

#include "base/error.h"
#include "platform/platform.h"
#include "release/release_number.h"
#include "zip/reader.h"

namespace velmora {

// What an installation takes a version package on: the key its starter
// trusts (none: any package, signed or not, as before keys) and the release
// it holds (none before its first signed package).
struct Trust {
    std::optional<platform::EcPublicKey> key;
    std::optional<Release> installed;
};

// Whether `package` may be applied where `trust` holds, judged before a byte
// of it is written: signed with the trusted key, every entry the one signed
// and none added or taken out, and a release newer than the installed one.
// Returns the release to record once the package is applied (none where no
// key is trusted), or the reason for the refusal in the launcher's words.
// The manifest is read only once its signature holds.
Result<std::optional<Release>> checkAuthenticity(const ZipArchive& package, const Trust& trust);

}  // namespace velmora
