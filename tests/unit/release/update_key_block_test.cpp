// The update key block in a starter's image: found once, read back as
// written, and damage refused rather than taken for "no key".

#include <gtest/gtest.h>

#include <string>

#include "release/update_key_block.h"

namespace velmora {

namespace {

platform::EcPublicKey sampleKey() {
    platform::EcPublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return key;
}

std::string imageWith(const UpdateKeyBlock& block) {
    return std::string(1000, 'x') + std::string(block.begin(), block.end()) + std::string(500, 'y');
}

TEST(UpdateKeyBlock, AStarterAsBuiltTrustsNoKeyAndAFilledOneItsKey) {
    Result<std::optional<platform::EcPublicKey>> none =
        updateKeyOf(imageWith(unfilledUpdateKeyBlock()));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    Result<std::optional<platform::EcPublicKey>> key =
        updateKeyOf(imageWith(updateKeyBlockFor(sampleKey())));
    ASSERT_TRUE(key.ok()) << key.error().text();
    EXPECT_EQ(**key, sampleKey());
    Result<std::optional<platform::EcPublicKey>> older = updateKeyOf(std::string(2000, 'z'));
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older->has_value());
}

TEST(UpdateKeyBlock, RefusesEveryChangedByteAfterTheMarker) {
    const UpdateKeyBlock filled = updateKeyBlockFor(sampleKey());
    for (const UpdateKeyBlock& original : {filled, unfilledUpdateKeyBlock()}) {
        for (std::size_t at = kUpdateKeyMarkerSize; at < kUpdateKeyBlockSize; ++at) {
            UpdateKeyBlock damaged = original;
            damaged[at] ^= 0x01;
            Result<std::optional<platform::EcPublicKey>> read = updateKeyOf(imageWith(damaged));
            ASSERT_FALSE(read.ok()) << at;
            EXPECT_EQ(read.error().text(), "the starter's update key is damaged");
        }
    }
}

TEST(UpdateKeyBlock, RefusesTwoBlocksAndOneCutShortByTheEndOfTheFile) {
    const UpdateKeyBlock filled = updateKeyBlockFor(sampleKey());
    const std::string one(filled.begin(), filled.end());
    EXPECT_FALSE(updateKeyOf(one + one).ok());
    EXPECT_FALSE(updateKeyOf(one.substr(0, kUpdateKeyBlockSize - 1)).ok());
}

}  // namespace

}  // namespace velmora
