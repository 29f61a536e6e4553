#include "release/next_version.h"

namespace velmora {

namespace {

// As the starter's settings step looks: a file that cannot even be examined
// leaves the defaults, as a missing one does.
std::optional<Result<std::string>> installedSettings(const std::string& path) {
    if (!platform::statPath(path)) {
        return std::nullopt;
    }
    return platform::readFile(path);
}

Result<std::string> installedStarter(const std::string& root, const std::string& name) {
    Result<std::string> image = platform::readFile(joinPath({root, name}));
    if (!image && image.error().isNotExist()) {
        return Error("no bin/velmora.exe or bin/velmora in " + root);
    }
    return image;
}

}  // namespace

NextVersion nextVersion(const std::string& root, PathStyle style, const std::string& starterName,
                        DeliveredFiles* delivered) {
    std::set<std::string> brought;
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
    std::optional<platform::Sha256> application =
        delivered != nullptr ? delivered->takeDigest(kApplicationName) : std::nullopt;
    if (application) {
        brought.insert(kApplicationName);
    }
    return NextVersion{
        root,
        style,
        starterName,
        std::move(brought),
        settings ? std::optional<Result<std::string>>(std::move(*settings))
                 : installedSettings(joinPath({root, kSettingsName})),
        starter ? Result<std::string>(std::move(*starter)) : installedStarter(root, starterName),
        application ? Result<platform::Sha256>(*application)
                    : platform::sha256File(joinPath({root, kApplicationName})),
        runtime ? Result<std::string>(std::move(*runtime))
                : platform::readFile(joinPath({root, kRuntimeName}))};
}

}  // namespace velmora
