// version-package: a version package made from a directory laid out as the
// installation root (the installation's own state left out), or from a new release's whole
// installation tree against the previous release's (--base), refused when applying it would leave
// an installation that cannot start.

#include <algorithm>
#include <system_error>

#include "platform/platform.h"
#include "velmora-package/base_package.h"
#include "velmora-package/commands.h"
#include "velmora-package/delivery.h"
#include "velmora-package/package_items.h"
#include "velmora-package/package_signing.h"
#include "velmora-package/package_starter_rule.h"
#include "velmora-package/package_target.h"
#include "velmora-package/release_changes.h"
#include "velmora-package/replace_file.h"
#include "velmora-package/reproducible_zip.h"
#include "velmora-package/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPackagePerm = 0644;

// Canonical forms keep a symbolic link or a `..` from hiding that the output lies inside; the weak
// form is needed because the output file may not exist yet.
Status refuseOutputInside(const std::string& from, const std::string& output) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(pathFromUtf8(from), ec);
    fs::path out = fs::weakly_canonical(pathFromUtf8(output), ec);
    // Compares whole path components. /a/rel against /a/rel/p.zip uses up all of `dir` and is
    // refused, while /a/rel against /a/release.zip parts at the last component and passes, though
    // the text begins alike. An output equal to the directory itself is refused too.
    auto [dirEnd, outAt] = std::mismatch(dir.begin(), dir.end(), out.begin(), out.end());
    if (!ec && dirEnd == dir.end()) {
        return Error("the package would be written into " + from + ", which it is made from");
    }
    return {};
}

// The package's bytes, and the state found in the directory that it leaves
// out, as the form with --base leaves it out.
struct PlainPackage {
    std::string bytes;
    std::vector<std::string> leftOut;
};

// Makes the plain package in memory only; writing it is left to plainForm. Any step that fails
// returns its error at once, so the caller gets either the complete bytes or none.
Result<PlainPackage> versionPackage(const Arguments& args) {
    const std::string& from = args.value("--from");
    PlainPackage made;
    // Answering true leaves the name out of the delivery. Each such name is kept, so that
    // plainForm can warn about it.
    Result<std::vector<DeliveredItem>> delivery = listDelivery(from, [&](std::string_view name) {
        if (!isInstallationState(name)) {
            return false;
        }
        made.leftOut.emplace_back(name);
        return true;
    });
    if (!delivery) {
        return delivery.error();
    }
    // Judged after the state has been left out, so a directory holding nothing but installation
    // state is refused as well.
    if (delivery->empty()) {
        return Error(from + " holds nothing to deliver");
    }
    // The style has to be settled before the loop below, which judges every entry name by the
    // target system's rules.
    Result<PathStyle> style = packageTargetStyle(args, *delivery);
    if (!style) {
        return style.error();
    }
    for (const DeliveredItem& item : *delivery) {
        if (Status refused = checkPackageEntryName(item.name, *style); !refused.ok()) {
            return refused.error();
        }
    }
    Result<std::optional<ZipItem>> starter = starterToAdd(args, *delivery, *style);
    if (!starter) {
        return starter.error();
    }
    Result<std::vector<ZipItem>> items = itemsOf(*delivery);
    if (!items) {
        return items.error();
    }
    // Two layers: the Result has been checked above, and the optional inside it is empty when
    // there is no starter to add.
    if (*starter) {
        *items = withStarter(std::move(*items), std::move(**starter));
    }
    Result<std::string> bytes = reproducibleZip(*items);
    if (!bytes) {
        return bytes.error();
    }
    made.bytes = std::move(*bytes);
    return made;
}

void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        platform::writeStderr("velmora-package: warning: " + warning + "\n");
    }
}

// What version-task.txt must hold once the package lies in `version`; the
// last line of what the command prints, so a script can take it whichever
// form made the package.
void printPackageName(const std::string& output) {
    // Only the last component is printed: dist/a.zip gives a.zip. Going through a path and back
    // keeps the name in UTF-8.
    platform::writeStdout(utf8Of(pathFromUtf8(output).filename()) + "\n");
}

void printSigning(const SignedPackage& made) {
    if (made.report) {
        platform::writeStdout(*made.report + "\n");
    }
}

int plainForm(const Arguments& args) {
    Result<PlainPackage> package = versionPackage(args);
    if (!package) {
        return reportFailure(kExitRefused, package.error().text());
    }
    Result<SignedPackage> made = signedIfAsked(args, std::move(package->bytes));
    if (!made) {
        return reportFailure(kExitRefused, made.error().text());
    }
    const std::string& output = args.value("--output");
    if (Status failed = replaceFile(output, made->bytes, kPackagePerm); !failed.ok()) {
        return reportFailure(kExitRefused, failed.error().text());
    }
    std::vector<std::string> warnings;
    for (const std::string& name : package->leftOut) {
        warnings.push_back(stateLeftOutWarning(name));
    }
    printWarnings(warnings);
    printSigning(*made);
    printPackageName(output);
    return kExitDone;
}

int baseForm(const Arguments& args) {
    const std::string& output = args.value("--output");
    if (Status refused = refuseOutputInside(args.value("--base"), output); !refused.ok()) {
        return reportFailure(kExitRefused, refused.error().text());
    }
    Result<BasePackage> package = packageSinceBase(args);
    if (!package) {
        return reportFailure(kExitRefused, package.error().text());
    }
    Result<SignedPackage> made = signedIfAsked(args, std::move(package->bytes));
    if (!made) {
        return reportFailure(kExitRefused, made.error().text());
    }
    if (Status failed = replaceFile(output, made->bytes, kPackagePerm); !failed.ok()) {
        return reportFailure(kExitRefused, failed.error().text());
    }
    printWarnings(package->warnings);
    std::string report;
    for (const std::string& line : package->contents) {
        report += line + "\n";
    }
    report += "size    " + std::to_string(made->bytes.size()) + " bytes, against " +
              std::to_string(package->fullSize) + " bytes for a full package of " +
              args.value("--from") + " (made in memory, not written)\n";
    platform::writeStdout(report);
    printSigning(*made);
    printPackageName(output);
    return kExitDone;
}

}  // namespace

int versionPackageCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kVersionPackageOptions);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kVersionPackageUsage);
    }
    if (parsed->has("--starter") != parsed->has("--password-file")) {
        return reportFailure(kExitUsage, "--starter and --password-file go together",
                             kVersionPackageUsage);
    }
    if (parsed->has("--update-key") && !parsed->has("--starter")) {
        return reportFailure(kExitUsage,
                             "--update-key goes with --starter, the starter it is "
                             "written into",
                             kVersionPackageUsage);
    }
    if (parsed->has("--signing-key") != parsed->has("--release")) {
        return reportFailure(kExitUsage, "--signing-key and --release go together",
                             kVersionPackageUsage);
    }
    for (const char* installed : {"--app-archive", "--runtime-archive"}) {
        if (parsed->has("--base") && parsed->has(installed)) {
            return reportFailure(kExitUsage,
                                 std::string(installed) +
                                     " does not go with --base: the installed archives are "
                                     "the release trees' own",
                                 kVersionPackageUsage);
        }
    }
    if (Status refused = refuseOutputInside(parsed->value("--from"), parsed->value("--output"));
        !refused.ok()) {
        return reportFailure(kExitRefused, refused.error().text());
    }
    return parsed->has("--base") ? baseForm(*parsed) : plainForm(*parsed);
}

}  // namespace velmora
