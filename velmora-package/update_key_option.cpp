/*
 * Writes a public key read from a file over the update key block that a starter image already
 * contains.
 */
#include "velmora-package/update_key_option.h"

#include <algorithm>

#include "release/update_key_block.h"
#include "velmora-package/key_files.h"

namespace velmora {

Result<std::string> withUpdateKey(std::string image, const std::string& publicKeyFile) {
    Result<platform::EcPublicKey> key = readPublicKeyFile(publicKeyFile);
    if (!key) {
        return key.error();
    }
    Result<std::optional<std::size_t>> at = findUpdateKeyBlock(image);
    if (!at) {
        return at.error();
    }
    if (!*at) {
        return Error("the starter has no update key block: it was built before update keys");
    }
    // The copy overwrites bytes in place, so the image keeps its length and every offset outside
    // the block.
    UpdateKeyBlock block = updateKeyBlockFor(*key);
    std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(**at));
    return image;
}

}  // namespace velmora
