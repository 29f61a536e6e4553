/*
 * Reads what the installed starter trusts, then judges the package against it; an error from
 * either step is returned as it came.
 */
#include "launcher/package_trust.h"

#include "base/path.h"
#include "release/authenticity.h"
#include "release/installed_release.h"

namespace velmora {

Result<PackageTrust> checkPackageTrust(const ZipArchive& package, const std::string& dest) {
    const std::string starter = std::string("bin/velmora") + nativePathStyle().executableSuffix;
    Result<Trust> trust = installationTrust(dest, starter);
    if (!trust) {
        return trust.error();
    }
    Result<std::optional<Release>> release = checkAuthenticity(package, *trust);
    if (!release) {
        return release.error();
    }
    // Success may carry no release, so callers must test for one.
    return PackageTrust{*release};
}

}  // namespace velmora
