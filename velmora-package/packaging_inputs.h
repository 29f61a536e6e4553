#pragma once

#include <string>

#include "base/error.h"
#include "base/path.h"
#include "release/packaging/digests.h"

namespace velmora {

// The password in `path`: 50 characters of ASCII letters, digits, '+', '='
// and '_', the file ending in at most one line break.
Result<std::string> readPassword(const std::string& path);

// What a starter may be packaged for anyway, with a warning, for a starter
// meant to show where the start then stops: a runtime archive with nothing
// landing on jre/bin/java.exe (`nested`), or one the extraction stops at
// (`broken`).
struct RuntimeLeniency {
    bool nested = false;
    bool broken = false;
};

// The three files a starter is packaged for, as they will stand in the
// installation.
struct PackagedFiles {
    std::string applicationArchive;
    std::string runtimeArchive;
};

// What a starter is packaged with for `files`, its java.exe digest taken
// by `style`'s rules (the starter's own). A runtime archive with nothing
// landing on jre/bin/java.exe is refused, as every start would stop at the
// check of the extracted java.exe, unless `leniency.nested` (then with an
// all-zero digest); so is a runtime archive that the starter's extraction
// would stop at, unless `leniency.broken`.
Result<Packaging> packagingFor(const std::string& password, const PackagedFiles& files,
                               PathStyle style, RuntimeLeniency leniency);

// The digest the starter checks its java.exe with, for `runtimeArchive`; the
// same refusal as above.
Result<platform::Sha256> javaDigestFor(const std::string& runtimeArchive, PathStyle style,
                                       bool nestedRuntime);

}  // namespace velmora
