/*
 * Picks out the package entries that will land on the checked files and gathers their content
 * while the package is being read. The constructor settles by index which entry counts for which
 * file, the callback from pieces sorts each piece by that index into kept bytes or a running
 * digest, and the take methods hand the results out by name. Results are complete only after the
 * reading is over.
 */
#include "release/delivered_files.h"

#include <map>

#include "release/next_version.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"

namespace velmora {

namespace {

// Of several entries landing on one file the last one wins.
std::map<std::string, std::size_t> landings(const ZipArchive& package, const std::string& root,
                                            PathStyle style,
                                            const std::vector<std::string>& names) {
    std::map<std::string, std::size_t> landed;
    const std::vector<ZipEntry>& entries = package.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        if (entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir) {
            continue;
        }
        Result<std::string> target = entryTarget(root, entry.name, style);
        for (const std::string& name : names) {
            // Compares where the entry lands, not how it is named; an entry whose target cannot be
            // worked out matches nothing.
            if (target && samePathName(*target, joinPath({root, name}, style), style)) {
                landed[name] = i;
            }
        }
    }
    return landed;
}

}  // namespace

DeliveredFiles::DeliveredFiles(const ZipArchive& package, const std::string& root, PathStyle style,
                               const std::string& starterName) {
    const std::vector<std::string> names = {starterName, kApplicationName, kRuntimeName,
                                            kSettingsName};
    for (const auto& [name, index] : landings(package, root, style, names)) {
        Delivery& delivery = deliveries_.emplace_back();
        delivery.name = name;
        delivery.index = index;
        delivery.whole = name != kApplicationName;
    }
}

EntryPieces DeliveredFiles::pieces() {
    return [this](std::size_t index, const unsigned char* bytes, std::size_t size) {
        for (Delivery& delivery : deliveries_) {
            // The loop goes on after a match too, so an entry that stands for two names feeds
            // both.
            if (delivery.index != index) {
                continue;
            }
            const std::string_view piece(reinterpret_cast<const char*>(bytes), size);
            if (delivery.whole) {
                delivery.bytes.append(piece);
            } else {
                delivery.digest.update(piece);
            }
        }
        return Status{};
    };
}

DeliveredFiles::Delivery* DeliveredFiles::find(const std::string& name) {
    for (Delivery& delivery : deliveries_) {
        if (delivery.name == name) {
            return &delivery;
        }
    }
    return nullptr;
}

std::optional<std::string> DeliveredFiles::takeBytes(const std::string& name) {
    Delivery* delivery = find(name);
    if (delivery == nullptr) {
        return std::nullopt;
    }
    // Moves the data out, so it can be taken only once. The application archive is found here too,
    // but with empty bytes, as only its digest was fed.
    return std::move(delivery->bytes);
}

std::optional<platform::Sha256> DeliveredFiles::takeDigest(const std::string& name) {
    Delivery* delivery = find(name);
    if (delivery == nullptr) {
        return std::nullopt;
    }
    // Covers data only for the application archive; for a file kept whole, nothing was fed to the
    // digest.
    return delivery->digest.finish();
}

}  // namespace velmora
