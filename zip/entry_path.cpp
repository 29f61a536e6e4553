#include "zip/entry_path.h"

namespace velmora {

Result<std::string> entryTarget(std::string_view dest, std::string_view name, PathStyle style) {
    std::string target = joinPath({dest, name}, style);
    std::string prefix = cleanPath(dest, style) + style.separator;
    if (target.compare(0, prefix.size(), prefix) != 0) {
        return Error("illegal file path: " + target);
    }
    return target;
}

Result<std::string> entryTarget(std::string_view dest, std::string_view name) {
    return entryTarget(dest, name, nativePathStyle());
}

}  // namespace velmora
