/*
 * Gathers the files a start checks into one value, taking each from the pending package if it
 * brings it and from the installation otherwise. Installed files are first resolved to a path,
 * which an interrupted upgrade may have moved or doomed, and then read or hashed. Failures on the
 * way are kept in the field of the file concerned, so one unreadable file does not keep the others
 * from being judged.
 */
#include "release/next_version.h"

namespace velmora {

namespace {

// As the starter's settings step looks: a file that cannot even be examined
// leaves the defaults, as a missing one does.
std::optional<Result<std::string>> installedSettings(const Result<std::string>& found) {
    // An error in finding the path counts as no settings file, which includes a config.yaml that
    // the put-back removes.
    if (!found) {
        return std::nullopt;
    }
    const std::string& path = *found;
    if (!platform::statPath(path)) {
        return std::nullopt;
    }
    // From here on a failure is kept as an error inside the optional: a file that can be examined
    // but not read is not the same as a missing one.
    return platform::readFile(path);
}

// Where an installed file is read from: after an interrupted upgrade, where
// the next start's put-back leaves its original.
Result<std::string> installedPath(const std::string& root, const RecoveredTree* recovered,
                                  const std::string& name) {
    // Without an interrupted upgrade the file is simply at its place below the root.
    if (recovered == nullptr) {
        return joinPath({root, name});
    }
    std::optional<std::string> path = recovered->pathOf(name);
    if (!path) {
        // The kind is set so that callers treat the file as missing, although it may still be
        // there now; installedStarter relies on it.
        return Error(joinPath({root, name}) + " goes as the interrupted upgrade is put back",
                     Error::Kind::notExist);
    }
    return *path;
}

// An error in `path` is handed on unchanged, and nothing is read.
Result<std::string> installedBytes(const Result<std::string>& path) {
    return path ? platform::readFile(*path) : path;
}

Result<platform::Sha256> installedDigest(const Result<std::string>& path) {
    return path ? platform::sha256File(*path) : Result<platform::Sha256>(path.error());
}

Result<std::string> installedStarter(const std::string& root, const Result<std::string>& path) {
    Result<std::string> image = installedBytes(path);
    // Only a missing starter gets this wording; other errors, such as a failed read, keep their
    // own text.
    if (!image && image.error().isNotExist()) {
        return Error("no bin/velmora.exe or bin/velmora in " + root);
    }
    return image;
}

}  // namespace

NextVersion nextVersion(const std::string& root, PathStyle style, const std::string& starterName,
                        DeliveredFiles* delivered, const RecoveredTree* recovered) {
    auto installed = [&](const std::string& name) { return installedPath(root, recovered, name); };
    std::set<std::string> brought;
    // Asks the package for one file and notes its name when it is there. With no package pending
    // the answer is none and the installed file is used.
    auto bytes = [&](const std::string& name) {
        std::optional<std::string> data =
            delivered != nullptr ? delivered->takeBytes(name) : std::nullopt;
        if (data) {
            brought.insert(name);
        }
        return data;
    };
    std::optional<std::string> settings = bytes(kSettingsName);
    std::optional<std::string> starter = bytes(starterName);
    std::optional<std::string> runtime = bytes(kRuntimeName);
    // The application is asked for as a digest, not as bytes, since the later check compares
    // nothing else of it.
    std::optional<platform::Sha256> application =
        delivered != nullptr ? delivered->takeDigest(kApplicationName) : std::nullopt;
    if (application) {
        brought.insert(kApplicationName);
    }
    // The values follow the order of the struct's members. `brought` is complete by now, as every
    // request to the package was made above. The conditionals touch an installed file only when
    // the package does not bring it, so a broken installed copy that is about to be replaced
    // causes no finding.
    return NextVersion{root,
                       style,
                       starterName,
                       std::move(brought),
                       settings ? std::optional<Result<std::string>>(std::move(*settings))
                                : installedSettings(installed(kSettingsName)),
                       starter ? Result<std::string>(std::move(*starter))
                               : installedStarter(root, installed(starterName)),
                       application ? Result<platform::Sha256>(*application)
                                   : installedDigest(installed(kApplicationName)),
                       runtime ? Result<std::string>(std::move(*runtime))
                               : installedBytes(installed(kRuntimeName))};
}

}  // namespace velmora
