/*
 * Checks that key material is four fields, each closed by CR LF, and that wiping overwrites the
 * bytes without shortening them.
 */
#include "starter/key_material.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {

namespace {

PasswordSource plain(const std::string& password) {
    // The lambda keeps a reference, so the password must outlive the source. It copies exactly
    // size() characters and no ending NUL.
    return {password.size(), [&password](char* out) { password.copy(out, password.size()); }};
}

TEST(KeyMaterial, FourCrLfLinesAndNothingElse) {
    const std::string password = "Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_Ab0+=_zz";
    const std::string expected = "AES/CBC/PKCS5Padding\r\n128\r\n128\r\n" + password + "\r\n";
    EXPECT_EQ(buildKeyMaterial(makeXKey(plain(password))).bytes(), expected);
    EXPECT_EQ(makeXKey(plain(password)).algorithm.size(), 20U);
}

TEST(KeyMaterial, FieldsStandAsGiven) {
    const std::string password = "d";
    XKey key{"a", "", "c", plain(password)};
    EXPECT_EQ(buildKeyMaterial(key).bytes(), std::string("a\r\n\r\nc\r\nd\r\n"));
}

TEST(KeyMaterial, WipingLeavesZerosOfTheSameLength) {
    const std::string password = "secret";
    KeyMaterial material = buildKeyMaterial(makeXKey(plain(password)));
    ASSERT_NE(material.bytes().find(password), std::string_view::npos);
    material.wipe();
    // 20 for the algorithm, 3 and 3 for the sizes, 6 for the password and 8 for four CR LF pairs:
    // 40 zero bytes.
    EXPECT_EQ(material.bytes(), std::string(20U + 3U + 3U + password.size() + 8U, '\0'));
}

}  // namespace

}  // namespace velmora
