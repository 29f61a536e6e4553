#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "platform/platform.h"
#include "zip/extraction_check.h"
#include "zip/reader.h"

namespace velmora {

// The files a start checks that a version package brings, taken from the
// one reading of the package that its check makes (extraction_check.h): of
// the file entries landing on a checked file, the last one, which overwrites
// those before it. The starter, the runtime archive and the settings are
// kept whole, as their checks read them whole; of the application archive,
// which can be the largest of all, only the digest.
class DeliveredFiles {
  public:
    // `root` is absolute, as the entries land below it; `starterName` is the
    // starter below it, '/' separating.
    DeliveredFiles(const ZipArchive& package, const std::string& root, PathStyle style,
                   const std::string& starterName);

    // For the package check's reading of every entry; it takes them into
    // this object, so it must not outlive it.
    EntryPieces pieces();

    // Once that reading is done: the data or the digest of the checked file
    // `name`, none where the package does not bring it.
    std::optional<std::string> takeBytes(const std::string& name);
    std::optional<platform::Sha256> takeDigest(const std::string& name);

  private:
    struct Delivery {
        std::string name;
        std::size_t index = 0;
        bool whole = true;
        std::string bytes;
        platform::Sha256Stream digest;
    };

    Delivery* find(const std::string& name);

    std::vector<Delivery> deliveries_;
};

}  // namespace velmora
