#include "velmora-package/replace_file.h"

#include "platform/platform.h"

namespace velmora {

Status replaceFile(const std::string& path, std::string_view bytes, unsigned perm) {
    const std::string partial = path + ".partial";
    // A partial file left by an earlier failure keeps its attributes when
    // opened again; it goes first, so the new one gets `perm`.
    static_cast<void>(platform::removeFile(partial));
    if (Status failed = platform::writeFile(partial, bytes, perm); !failed.ok()) {
        static_cast<void>(platform::removeFile(partial));
        return failed;
    }
    if (Status failed = platform::renameReplace(partial, path); !failed.ok()) {
        static_cast<void>(platform::removeFile(partial));
        return failed;
    }
    return {};
}

}  // namespace velmora
