#include "release/installed_release.h"

#include "base/format.h"
#include "base/path.h"
#include "platform/platform.h"
#include "release/journal_file.h"
#include "release/update_key_block.h"

namespace velmora {

namespace {

constexpr unsigned kReleasePerm = 0644;

}  // namespace

Result<std::optional<Release>> readInstalledRelease(const std::string& root) {
    Result<std::string> text = platform::readFile(joinPath({root, kInstalledReleaseFile}));
    if (!text) {
        if (text.error().isNotExist()) {
            return std::optional<Release>();
        }
        return Error::wrap("cannot read the installed release: ", text.error());
    }
    std::optional<Release> release = parseRelease(*text);
    if (!release) {
        return Error("the installed release " + quoted(*text) + " is damaged");
    }
    return release;
}

// Written beside its place and renamed over it, so that a cut leaves the old
// release or the new one, never a part of either.
Status writeInstalledRelease(const std::string& root, const Release& release) {
    const std::string path = joinPath({root, kInstalledReleaseFile});
    const std::string fresh = path + ".new";
    Result<platform::OutputFile> file =
        platform::createOutputFile(fresh, kReleasePerm, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    const std::string text = release.text();
    if (Status written = file->write(text.data(), text.size()); !written.ok()) {
        return written;
    }
    if (Status synced = file->sync(); !synced.ok()) {
        return synced;
    }
    file->close();
    if (Status renamed = platform::renameReplace(fresh, path); !renamed.ok()) {
        return renamed;
    }
    return platform::syncDirectory(dirPath(path));
}

namespace {

// A version proven but not yet settled (its launcher ended before it could
// settle it) brought a release the next start records before it judges any
// package: it counts as installed already.
std::optional<Release> provenRelease(const std::string& root) {
    Result<Journal> journal = loadJournal(root);
    if (!journal || journal->state != JournalState::proven) {
        return std::nullopt;
    }
    return parseRelease(journal->release);
}

}  // namespace

Result<Trust> installationTrust(const std::string& root, const std::string& starterName) {
    Result<std::string> image = platform::readFile(joinPath({root, starterName}));
    if (!image) {
        if (image.error().isNotExist()) {
            return Trust{};
        }
        return Error::wrap("cannot read the installed starter's update key: ", image.error());
    }
    Result<std::optional<platform::EcPublicKey>> key = updateKeyOf(*image);
    if (!key) {
        return Error("the installed starter's update key is damaged");
    }
    if (!*key) {
        return Trust{};
    }
    Result<std::optional<Release>> installed = readInstalledRelease(root);
    if (!installed) {
        return installed.error();
    }
    const std::optional<Release> proven = provenRelease(root);
    if (proven && (!*installed || **installed < *proven)) {
        return Trust{*key, proven};
    }
    return Trust{*key, *installed};
}

}  // namespace velmora
