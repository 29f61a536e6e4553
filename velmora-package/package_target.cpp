#include "velmora-package/package_target.h"

#include "platform/platform.h"
#include "release/starter_image.h"
#include "zip/entry_path.h"

namespace velmora {

namespace {

// The guard only judges what a name adds below the root, so any root does.
constexpr std::string_view kAnyRoot = "velmora";

Result<PathStyle> styleOfStarter(const std::string& path) {
    Result<std::string> image = platform::readFile(path);
    if (!image) {
        return image.error();
    }
    return starterPathStyle(*image);
}

}  // namespace

Result<PathStyle> packageTargetStyle(const Arguments& args,
                                     const std::vector<DeliveredItem>& delivery) {
    // Found by the looser Windows match; its format then says which rules hold.
    for (const char* name : {"bin/velmora.exe", "bin/velmora"}) {
        if (const DeliveredItem* starter = findDelivered(delivery, name, kWindowsStyle)) {
            return styleOfStarter(starter->path);
        }
    }
    if (std::optional<std::string> given = args.optional("--starter")) {
        return styleOfStarter(*given);
    }
    return kWindowsStyle;
}

Status checkPackageEntryName(std::string_view name, PathStyle style) {
    if (entryTarget(kAnyRoot, name, style)) {
        return {};
    }
    const std::string reason =
        style.driveLetters && entryTarget(kAnyRoot, name, kPosixStyle)
            ? "Windows keeps no file of this name (a device name, a ':' or a trailing dot or "
              "space)"
            : "it would land outside the installation root";
    // A name that passes the guard without Windows' own rules is refused by them.
    return Error(std::string(name) + ": " + reason +
                 "; the launcher refuses it with \"illegal file path\" at every start");
}

}  // namespace velmora
