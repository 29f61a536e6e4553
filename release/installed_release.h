#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "release/authenticity.h"
#include "release/release_number.h"

namespace velmora {

// The release an installation holds, below its root: written by the
// launcher alone, never by a package (the launcher leaves any entry of that
// name unwritten), as "X.Y.Z" with nothing around it.
inline constexpr const char* kInstalledReleaseFile = "version/installed-release.txt";

// None where no signed package was applied yet; an error for a file that
// cannot be read or does not hold a release, which refuses every package
// that would be judged against it.
Result<std::optional<Release>> readInstalledRelease(const std::string& root);

// Replaces the installed release in one step, on the disk when this returns.
Status writeInstalledRelease(const std::string& root, const Release& release);

// What the installation below `root` takes packages on: the update key of
// its starter `starterName` (a path below the root) and, where it trusts
// one, its installed release. A starter that is not there trusts no key, so
// that a package can still bring one.
Result<Trust> installationTrust(const std::string& root, const std::string& starterName);

}  // namespace velmora
