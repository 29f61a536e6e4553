#include "release/update_key_block.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::size_t kKindAt = kUpdateKeyMarkerSize;
constexpr std::size_t kKeyAt = kKindAt + 1;
constexpr std::size_t kCheckAt = kKeyAt + 64;
constexpr std::size_t kPaddingAt = kCheckAt + 32;
static_assert(kPaddingAt <= kUpdateKeyBlockSize);

constexpr unsigned char kNoKey = 0;
constexpr unsigned char kEcdsaP256 = 1;

platform::Sha256 checkOf(std::string_view block) {
    return platform::sha256Bytes(block.substr(kKindAt, kCheckAt - kKindAt));
}

std::string_view markerOf(const UpdateKeyBlock& block) {
    return {reinterpret_cast<const char*>(block.data()), kUpdateKeyMarkerSize};
}

}  // namespace

UpdateKeyBlock updateKeyBlockFor(const platform::EcPublicKey& key) {
    UpdateKeyBlock block = unfilledUpdateKeyBlock();
    block[kKindAt] = kEcdsaP256;
    std::copy(key.begin(), key.end(), block.begin() + kKeyAt);
    platform::Sha256 check =
        checkOf(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    std::copy(check.begin(), check.end(), block.begin() + kCheckAt);
    return block;
}

Result<std::optional<platform::EcPublicKey>> decodeUpdateKeyBlock(std::string_view block) {
    const Error damaged("the starter's update key is damaged");
    if (block.size() < kUpdateKeyBlockSize) {
        return damaged;
    }
    auto allZero = [](std::string_view bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
    };
    const auto kind = static_cast<unsigned char>(block[kKindAt]);
    if (kind == kNoKey) {
        if (!allZero(block.substr(kKindAt, kUpdateKeyBlockSize - kKindAt))) {
            return damaged;
        }
        return std::optional<platform::EcPublicKey>();
    }
    platform::Sha256 check = checkOf(block);
    if (kind != kEcdsaP256 ||
        !allZero(block.substr(kPaddingAt, kUpdateKeyBlockSize - kPaddingAt)) ||
        !std::equal(check.begin(), check.end(),
                    reinterpret_cast<const unsigned char*>(block.data()) + kCheckAt)) {
        return damaged;
    }
    platform::EcPublicKey key{};
    std::copy_n(block.begin() + kKeyAt, key.size(), key.begin());
    return std::optional<platform::EcPublicKey>(key);
}

Result<std::optional<std::size_t>> findUpdateKeyBlock(std::string_view image) {
    const UpdateKeyBlock unfilled = unfilledUpdateKeyBlock();
    const std::string_view marker = markerOf(unfilled);
    std::size_t at = image.find(marker);
    if (at == std::string_view::npos) {
        return std::optional<std::size_t>();
    }
    if (image.size() - at < kUpdateKeyBlockSize ||
        image.find(marker, at + 1) != std::string_view::npos) {
        return Error("the starter's update key is damaged");
    }
    return std::optional<std::size_t>(at);
}

Result<std::optional<platform::EcPublicKey>> updateKeyOf(std::string_view image) {
    Result<std::optional<std::size_t>> at = findUpdateKeyBlock(image);
    if (!at) {
        return at.error();
    }
    if (!*at) {
        return std::optional<platform::EcPublicKey>();
    }
    return decodeUpdateKeyBlock(image.substr(**at, kUpdateKeyBlockSize));
}

}  // namespace velmora
