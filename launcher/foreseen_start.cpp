#include "launcher/foreseen_start.h"

#include "release/delivered_files.h"
#include "release/next_start.h"
#include "release/next_version.h"

namespace velmora {

Result<std::vector<std::string>> checkPackageAndStart(const ZipArchive& package,
                                                      const PackageSite& site,
                                                      const SiteProbes& probes) {
    const std::string starter = std::string("bin/velmora") + site.style.executableSuffix;
    DeliveredFiles delivered(package, site.root, site.style, starter);
    Result<std::vector<std::string>> excluded =
        checkPackage(package, site, probes, delivered.pieces());
    if (!excluded) {
        return excluded;
    }
    // The journal's recovery has run before the check: the installed files
    // stand where the next start finds them.
    if (Status foreseen =
            predictNextStart(nextVersion(site.root, site.style, starter, &delivered, nullptr));
        !foreseen.ok()) {
        return foreseen.error();
    }
    return excluded;
}

}  // namespace velmora
