/*
 * Serves the bytes, digest or path of a checked file from one of two sources: the package entry
 * when the pending package replaces that name, else the installed file. Installed names are
 * resolved through the recovered tree first. The runtime archive is the one case where an entry is
 * written out as a temporary file, and that file lives as long as the CheckedFiles object that
 * made it.
 */
#include "velmora-package/verify_files.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "base/path.h"
#include "velmora-package/entry_data.h"
#include "velmora-package/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRuntimeName = "jre.zip";
// Owner read and write only, since a temporary directory is often shared with other users.
constexpr unsigned kCopyPerm = 0600;

}  // namespace

RuntimeCopy::~RuntimeCopy() {
    if (!path_.empty()) {
        // A copy left behind in the temporary directory harms nothing.
        (void)platform::removeFile(path_);
    }
}

Result<std::string> RuntimeCopy::make(const std::string& data) {
    std::random_device random;
    const std::string name = "velmora-verify-" + std::to_string(random()) + ".zip";
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    if (ec) {
        return Error("no temporary directory: " + ec.message());
    }
    const std::string path = utf8Of(dir / pathFromUtf8(name));
    if (Status written = platform::writeFile(path, data, kCopyPerm); !written.ok()) {
        return written.error();
    }
    // Set only once the write has succeeded, so the destructor removes nothing when no copy was
    // completed.
    path_ = path;
    return path_;
}

std::string CheckedFiles::checkName(const std::string& check) const {
    return pending_.replaced.empty() ? check : check + " after the pending upgrade";
}

Result<std::string> CheckedFiles::installed(const std::string& name) const {
    std::optional<std::string> path = at_.recovered.pathOf(name);
    if (!path) {
        // The notExist kind lets a caller treat this like any other missing file.
        return Error(joinPath({at_.root, name}) + " goes as the interrupted upgrade is put back",
                     Error::Kind::notExist);
    }
    return *path;
}

Result<std::string> CheckedFiles::bytes(const std::string& name) const {
    auto replaced = pending_.replaced.find(name);
    if (replaced != pending_.replaced.end()) {
        return entryData(*pending_.package, replaced->second);
    }
    Result<std::string> path = installed(name);
    return path ? platform::readFile(*path) : path;
}

// An installed file is hashed from its path, while a package entry is first read into memory and
// hashed there.
Result<platform::Sha256> CheckedFiles::digest(const std::string& name) const {
    if (pending_.replaced.count(name) == 0) {
        Result<std::string> path = installed(name);
        return path ? platform::sha256File(*path) : Result<platform::Sha256>(path.error());
    }
    Result<std::string> data = bytes(name);
    return data ? Result<platform::Sha256>(platform::sha256Bytes(*data))
                : Result<platform::Sha256>(data.error());
}

Result<std::string> CheckedFiles::runtimePath() {
    if (pending_.replaced.count(kRuntimeName) == 0) {
        return installed(kRuntimeName);
    }
    Result<std::string> data = bytes(kRuntimeName);
    if (!data) {
        return data.error();
    }
    return copy_.make(*data);
}

}  // namespace velmora
