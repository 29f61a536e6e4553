/*
 * Decides whether a version package needs a starter added, and makes it. A starter is packaged for
 * one application archive and one runtime archive, so a package that replaces either must bring a
 * starter that matches both as they will stand after the upgrade. starterToAdd sorts out the
 * cases, archiveAfterUpgrade finds the two archives, and then either checkDelivered tests the
 * starter already in the package or packagedStarter makes one from --starter. An empty optional
 * means success with nothing to add.
 */
#include "velmora-package/package_starter_rule.h"

#include "platform/platform.h"
#include "release/starter_image.h"
#include "velmora-package/packaging_inputs.h"
#include "velmora-package/starter_image.h"
#include "velmora-package/update_key_option.h"

namespace velmora {

namespace {

// Names within the installation, looked up through findDelivered so that the target's rules for
// comparing names apply.
constexpr const char* kApplicationName = "target/velmora.jar";
constexpr const char* kRuntimeName = "jre.zip";

// The archive the installation will hold under `name`: the delivered one,
// or the installed one named by `option`.
Result<std::string> archiveAfterUpgrade(const Arguments& args,
                                        const std::vector<DeliveredItem>& delivery,
                                        const std::string& name, const std::string& option,
                                        PathStyle style) {
    const DeliveredItem* delivered = findDelivered(delivery, name, style);
    // The option names an archive that the upgrade would replace, so taking either one silently
    // could package the starter for the wrong file.
    if (delivered != nullptr && args.has(option)) {
        return Error("the package delivers " + delivered->name + ", so " + option +
                     " (the installed one) does not apply");
    }
    if (delivered != nullptr) {
        // The path is where the file lies now, to be read from; the name is only where it will
        // land.
        return delivered->path;
    }
    if (std::optional<std::string> installed = args.optional(option)) {
        return *installed;
    }
    return Error("the package's starter must be packaged for the " + name +
                 " the installation will hold, and the package delivers none: name the "
                 "installed one with " +
                 option);
}

// Null without an error means that the package carries no starter; callers have to tell that apart
// from a refusal.
Result<const DeliveredItem*> deliveredStarter(const std::vector<DeliveredItem>& delivery,
                                              PathStyle style) {
    const DeliveredItem* windows = findDelivered(delivery, "bin/velmora.exe", style);
    const DeliveredItem* host = findDelivered(delivery, "bin/velmora", style);
    if (windows != nullptr && host != nullptr) {
        return Error(
            "the package carries both bin/velmora.exe and bin/velmora; an installation "
            "runs one starter");
    }
    return windows != nullptr ? windows : host;
}

// Expects at least one of the two archives to be delivered, as starterToAdd makes sure of; with
// both, the text reads "target/velmora.jar and jre.zip", in the package's own spelling.
std::string missingStarterText(const std::vector<DeliveredItem>& delivery, PathStyle style) {
    std::string what;
    for (const char* name : {kApplicationName, kRuntimeName}) {
        if (const DeliveredItem* item = findDelivered(delivery, name, style)) {
            what += what.empty() ? item->name : " and " + item->name;
        }
    }
    return "the package delivers " + what +
           " but no starter packaged for them: bin/velmora.exe is missing; add one packaged "
           "for them, or give --starter and --password-file to package one";
}

Status checkDelivered(const DeliveredItem& starter, const PackagedFiles& files, bool nested) {
    Result<std::string> image = platform::readFile(starter.path);
    if (!image) {
        return image.error();
    }
    // The style comes from the image itself, not from the package's target, so that the name is
    // judged by the system the starter was built for. A starter whose own entry name is
    // bin/velmora.exe is refused when delivered as bin/velmora.
    const PathStyle style = starterPathStyle(*image);
    if (!samePathName(cleanPath(starterEntryName(*image), style), cleanPath(starter.name, style),
                      style)) {
        return Error(starter.name + " is not a starter for the target its name says");
    }
    Result<Packaging> packaged = packagingOf(*image);
    if (!packaged) {
        return Error::wrap("the delivered " + starter.name + " is refused: ", packaged.error());
    }
    // Works out afresh what the packaging should be, using the password found in the delivered
    // starter, so no --password-file is needed. The two can then be compared value by value.
    Result<Packaging> wanted = packagingFor(packaged->password, files, style, {nested, false});
    if (!wanted) {
        return wanted.error();
    }
    // One difference is enough to refuse: a starter made for the new jre.zip but the old
    // target/velmora.jar fails on the application archive alone.
    if (packaged->applicationArchive != wanted->applicationArchive ||
        packaged->runtimeArchive != wanted->runtimeArchive ||
        packaged->javaExecutable != wanted->javaExecutable) {
        return Error("the delivered " + starter.name + " is packaged for other files than " +
                     files.applicationArchive + " and " + files.runtimeArchive +
                     ": the package needs a starter packaged for them");
    }
    return {};
}

// Does what the package command does, but with a reproducible salt, so that the same inputs can
// give the same version package, and without the --broken-runtime choice.
Result<ZipItem> packagedStarter(const Arguments& args, const PackagedFiles& files) {
    Result<PackagedStarter> packaged =
        packageStarterFile(args.value("--starter"), args.value("--password-file"), files,
                           {args.flag("--nested-runtime"), false}, SaltChoice::reproducible);
    if (!packaged) {
        return packaged.error();
    }
    if (std::optional<std::string> keyFile = args.optional("--update-key")) {
        Result<std::string> trusting = withUpdateKey(std::move(packaged->bytes), *keyFile);
        if (!trusting) {
            return trusting.error();
        }
        packaged->bytes = std::move(*trusting);
    }
    return ZipItem{packaged->entryName, std::move(packaged->bytes), false, true};
}

}  // namespace

Result<std::optional<ZipItem>> starterToAdd(const Arguments& args,
                                            const std::vector<DeliveredItem>& delivery,
                                            PathStyle style) {
    Result<const DeliveredItem*> delivered = deliveredStarter(delivery, style);
    if (!delivered) {
        return delivered.error();
    }
    // Replacing just one archive is enough to need a matching starter, because a starter is tied
    // to both.
    bool replacesArchive = findDelivered(delivery, kApplicationName, style) != nullptr ||
                           findDelivered(delivery, kRuntimeName, style) != nullptr;
    // Neither the archives nor the starter change, so the installed starter still fits and nothing
    // is added.
    if (!replacesArchive && *delivered == nullptr && !args.has("--starter")) {
        return std::optional<ZipItem>();
    }
    if (*delivered != nullptr && args.has("--starter")) {
        return Error("the package carries " + (*delivered)->name +
                     " already; leave out --starter or take it out of the package");
    }
    if (*delivered == nullptr && !args.has("--starter")) {
        return Error(missingStarterText(delivery, style));
    }
    // Needed for a delivered starter as much as for a new one. If the package brings only jre.zip,
    // this call fails unless --app-archive names the installed target/velmora.jar.
    Result<std::string> application =
        archiveAfterUpgrade(args, delivery, kApplicationName, "--app-archive", style);
    if (!application) {
        return application.error();
    }
    Result<std::string> runtime =
        archiveAfterUpgrade(args, delivery, kRuntimeName, "--runtime-archive", style);
    if (!runtime) {
        return runtime.error();
    }
    PackagedFiles files{*application, *runtime};
    if (*delivered != nullptr) {
        if (Status refused = checkDelivered(**delivered, files, args.flag("--nested-runtime"));
            !refused.ok()) {
            return refused.error();
        }
        // The delivered starter passed and is among the package's items already, so returning it
        // would add it twice.
        return std::optional<ZipItem>();
    }
    Result<ZipItem> starter = packagedStarter(args, files);
    if (!starter) {
        return starter.error();
    }
    return std::optional<ZipItem>(*starter);
}

}  // namespace velmora
