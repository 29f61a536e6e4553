#include "starter/key_material.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(KeyMaterial, FourCrLfLinesAndNothingElse) {
    const std::string password = "Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_zz";
    const std::string expected = "AES/CBC/PKCS5Padding\r\n128\r\n128\r\n" + password + "\r\n";
    EXPECT_EQ(buildKeyMaterial(makeXKey(password)), expected);
    EXPECT_EQ(makeXKey(password).algorithm.size(), 20U);
}

TEST(KeyMaterial, FieldsStandAsGiven) {
    XKey key{"a", "", "c", "d"};
    EXPECT_EQ(buildKeyMaterial(key), std::string("a\r\n\r\nc\r\nd\r\n"));
}

}  // namespace

}  // namespace velmora
