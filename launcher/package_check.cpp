/*
 * Decides, before the first write, which entries of a package stay unwritten and whether the rest
 * can be extracted. checkPackage has packageExclusions build the list, judges the extraction with
 * that same list and then returns it, so the verdict holds only for an extraction that uses it. No
 * state is kept between calls.
 */
#include "launcher/package_check.h"

#include <algorithm>

#include "platform/platform.h"
#include "release/installed_release.h"
#include "release/signature_record.h"
#include "zip/extraction_check.h"

namespace velmora {

Standing standingOnDisk(const std::string& path) {
    Result<platform::FileInfo> info = platform::statPath(path);
    if (!info) {
        // What cannot be examined cannot be told apart from nothing; the
        // extraction itself says what stands in its way.
        return Standing::nothing;
    }
    return info->isDir ? Standing::folder : Standing::file;
}

std::vector<std::string> packageExclusions(const ZipArchive& package, const PackageSite& site,
                                           const SameFileProbe& sameFile) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : package.entries()) {
        names.push_back(entry.name);
    }
    // Listed even when the package has no such entry or the launcher's path is unknown.
    std::vector<std::string> excluded = {"launcher.exe"};
    // The signature is the package's own, no file of the installation.
    if (std::find(names.begin(), names.end(), kSignatureEntryName) != names.end()) {
        excluded.emplace_back(kSignatureEntryName);
    }
    // Keeps each name once: an entry "launcher.exe" that is also found to be the running file is
    // not added again.
    auto exclude = [&excluded](std::vector<std::string> naming) {
        for (std::string& name : naming) {
            if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) {
                excluded.push_back(std::move(name));
            }
        }
    };
    if (site.launcher) {
        exclude(entriesNamingFile(names, site.root, *site.launcher, site.style, sameFile));
    }
    // The directories are compared first, so that the probe is not asked about a target elsewhere:
    // for a kept /app/version/p.zip, the target /app/lib/a.jar is dismissed by its directory
    // alone.
    auto besideIt = [&site, &sameFile](const std::string& target, const std::string& kept) {
        return samePathName(dirPath(target, site.style), dirPath(kept, site.style), site.style) &&
               sameFile(target, kept);
    };
    std::vector<std::string> kept = site.keptFiles;
    // The installation's release is the launcher's record, which no package
    // may set.
    kept.push_back(joinPath({site.root, kInstalledReleaseFile}, site.style));
    for (const std::string& file : kept) {
        exclude(entriesNamingFile(names, site.root, file, site.style, besideIt));
    }
    return excluded;
}

Result<std::vector<std::string>> checkPackage(const ZipArchive& package, const PackageSite& site,
                                              const SiteProbes& probes, const EntryPieces& pieces) {
    std::vector<std::string> excluded = packageExclusions(package, site, probes.sameFile);
    if (Status extracts =
            checkExtraction(package, site.root, site.style, excluded, probes.standing, pieces);
        !extracts.ok()) {
        return extracts.error();
    }
    return excluded;
}

}  // namespace velmora
