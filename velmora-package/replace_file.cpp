#include "velmora-package/replace_file.h"

#include "base/path.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// The bytes on the disk before their name is: a rename that reached the
// disk ahead of the data would leave, after a power cut, a file of the
// right name holding nothing or a part.
Status writeSynced(const std::string& path, std::string_view bytes, unsigned perm) {
    Result<platform::OutputFile> file =
        platform::createOutputFile(path, perm, platform::ReadOnlyFile::refuse);
    if (!file) {
        return file.error();
    }
    if (Status failed = file->write(bytes.data(), bytes.size()); !failed.ok()) {
        return failed;
    }
    return file->sync();
}

}  // namespace

Status replaceFile(const std::string& path, std::string_view bytes, unsigned perm) {
    const std::string partial = path + ".partial";
    // A partial file left by an earlier failure keeps its attributes when
    // opened again; it goes first, so the new one gets `perm`.
    static_cast<void>(platform::removeFile(partial));
    if (Status failed = writeSynced(partial, bytes, perm); !failed.ok()) {
        static_cast<void>(platform::removeFile(partial));
        return failed;
    }
    if (Status failed = platform::renameReplace(partial, path); !failed.ok()) {
        static_cast<void>(platform::removeFile(partial));
        return failed;
    }
    return platform::syncDirectory(dirPath(path));
}

}  // namespace velmora
