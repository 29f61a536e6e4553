/*
 * Predicts what the launcher will do with the package named in the task file. checkPendingUpgrade
 * passes through its gates in order: task file, package name, earlier refusal, archive, trust and
 * signature, then the package check. The first failure is reported and ends the run. The returned
 * PendingUpgrade is filled only when every gate passes, so later checks see a package only if it
 * is expected to apply, and otherwise judge the installed files.
 */
#include "velmora-package/verify_upgrade.h"

#include <string_view>
#include <vector>

#include "base/format.h"
#include "launcher/package_check.h"
#include "platform/platform.h"
#include "release/authenticity.h"
#include "release/installed_release.h"
#include "release/next_start.h"
#include "velmora-package/verify_probation.h"

namespace velmora {

namespace {

constexpr const char* kCheck = "the pending upgrade applies";
constexpr const char* kTaskFileName = "version-task.txt";

// A refused package is left pending, and the installed version starts.
std::string refusal(const Error& err) {
    return "the launcher prints \"err:  failed to extract versionZip: " + err.text() +
           "\" and starts the installed version without the package";
}

// The launcher opens the package by its name below the root, its working
// directory; verify opens it below the root as given, and says what the
// launcher will say.
Error asTheLauncherNamesIt(const Error& err, const std::string& opened,
                           const std::string& packageName) {
    // Only this leading text is swapped. With the root /srv/app and slash separators, "open
    // /srv/app/version/a.zip: X" becomes "open version/a.zip: X"; an error that starts differently
    // is returned unchanged.
    const std::string asOpened = "open " + opened + ": ";
    if (err.text().compare(0, asOpened.size(), asOpened) != 0) {
        return err;
    }
    return Error("open " + packageName + ": " + err.text().substr(asOpened.size()));
}

// The root as the check names it, and the same place as this system reaches
// it: a Windows installation examined elsewhere is named in Windows' form.
std::string onDisk(const VerifiedRoot& at, const std::string& path) {
    // With the absolute root /srv/app, the path /srv/app/launcher leaves the tail /launcher, which
    // is joined to the root as given. A path without that prefix is returned as it is.
    if (path.compare(0, at.absolute.size(), at.absolute) != 0) {
        return path;
    }
    return joinPath({at.root, std::string_view(path).substr(at.absolute.size())});
}

// These names start from at.absolute and use at.style, as the DeliveredFiles built below do, so
// both sides describe the installation in the same form.
PackageSite siteOf(const VerifiedRoot& at, const std::string& packageName) {
    return {at.absolute,
            at.style,
            joinPath({at.absolute, std::string("launcher") + at.style.executableSuffix}, at.style),
            {joinPath({at.absolute, packageName}, at.style),
             joinPath({at.absolute, kTaskFileName}, at.style)}};
}

// The probes receive names in that absolute form and translate them with onDisk before touching
// the disk. They hold at by reference, so they must not outlive it.
SiteProbes probesOf(const VerifiedRoot& at) {
    return {[&at](const std::string& a, const std::string& b) {
                return platform::sameFile(onDisk(at, a), onDisk(at, b));
            },
            [&at](const std::string& path) { return standingOnDisk(onDisk(at, path)); }};
}

std::string lineBreakHint(const std::string& content) {
    return content.find_first_of("\r\n") != std::string::npos
               ? " (the task file holds a line break, which the launcher takes as part of the name)"
               : "";
}

}  // namespace

PendingUpgrade checkPendingUpgrade(VerifyReport& report, const VerifiedRoot& at,
                                   const std::string& starterName) {
    PendingUpgrade pending;
    const std::string taskFile = joinPath({at.root, kTaskFileName});
    Result<platform::FileInfo> task = platform::statPath(taskFile);
    if (!task) {
        // An unexaminable task file is passed over by the launcher too.
        report.held(std::string(kCheck) + " (none pending)");
        return pending;
    }
    // A task file that can be examined but not read is a failure that stops the start, unlike the
    // one passed over above.
    Result<std::string> content = platform::readFile(taskFile);
    if (!content) {
        report.fail(kCheck, startStopsWith(content.error().text()));
        return pending;
    }
    const std::string packageName = joinPath({"version", *content}, at.style);
    const std::string opened = joinPath({at.root, "version", *content});
    if (!platform::statPath(opened)) {
        report.fail(kCheck, "the launcher looks for " + quoted(packageName) +
                                ", prints \"versionZip not found\" and starts without it" +
                                lineBreakHint(*content));
        return pending;
    }
    // Asked before the archive is opened, so a package that was put back is reported with that
    // reason even if a later gate would refuse it too.
    if (std::optional<Error> refused = refusalOfPending(at.root, *content, opened)) {
        report.fail(kCheck, refusal(*refused));
        return pending;
    }
    Result<ZipArchive> package = ZipArchive::open(opened);
    if (!package) {
        report.fail(kCheck, refusal(asTheLauncherNamesIt(package.error(), opened, packageName)));
        return pending;
    }
    auto delivered = std::make_unique<DeliveredFiles>(*package, at.absolute, at.style, starterName);
    Result<Trust> trust = installationTrust(at.root, starterName);
    // A failed trust lookup is carried into release, so it ends in the same refusal as a failed
    // authenticity check.
    Result<std::optional<Release>> release =
        trust ? checkAuthenticity(*package, *trust) : Result<std::optional<Release>>(trust.error());
    if (!release) {
        report.fail(kCheck, refusal(release.error()));
        return pending;
    }
    // An empty release is still a success; only the line about the signature is left out.
    if (*release) {
        report.held("the pending upgrade is signed with the trusted update key, for release " +
                    (*release)->text() + ", " +
                    (trust->installed ? "newer than the installed " + trust->installed->text()
                                      : "the first the installation records"));
    }
    Result<std::vector<std::string>> excluded =
        checkPackage(*package, siteOf(at, packageName), probesOf(at), delivered->pieces());
    if (!excluded) {
        report.fail(kCheck, refusal(excluded.error()));
        return pending;
    }
    report.held(std::string(kCheck) + " (" + packageName + ")");
    // Handed over last, because the checks above still use both objects and an early return must
    // leave pending empty.
    pending.delivered = std::move(delivered);
    pending.package = std::move(*package);
    return pending;
}

}  // namespace velmora
