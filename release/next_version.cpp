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
    auto bytes = [&](const std::string& name) {
        return delivered != nullptr ? delivered->takeBytes(name) : std::nullopt;
    };
    std::optional<std::string> settings = bytes(kSettingsName);
    std::optional<std::string> starter = bytes(starterName);
    std::optional<std::string> runtime = bytes(kRuntimeName);
    std::optional<platform::Sha256> application =
        delivered != nullptr ? delivered->takeDigest(kApplicationName) : std::nullopt;

    NextVersion next{
        root,
        style,
        starterName,
        {},
        settings ? std::optional<Result<std::string>>(std::move(*settings))
                 : installedSettings(joinPath({root, kSettingsName})),
        starter ? Result<std::string>(std::move(*starter)) : installedStarter(root, starterName),
        application ? Result<platform::Sha256>(*application)
                    : platform::sha256File(joinPath({root, kApplicationName})),
        runtime ? Result<std::string>(std::move(*runtime))
                : platform::readFile(joinPath({root, kRuntimeName}))};
    for (const auto& [name, brought] : {std::pair{kSettingsName, settings.has_value()},
                                        std::pair{starterName.c_str(), starter.has_value()},
                                        std::pair{kRuntimeName, runtime.has_value()},
                                        std::pair{kApplicationName, application.has_value()}}) {
        if (brought) {
            next.delivered.insert(name);
        }
    }
    return next;
}

}  // namespace velmora
