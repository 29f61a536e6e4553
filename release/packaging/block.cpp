#include "release/packaging/block.h"

#include <algorithm>
#include <cstring>

#include "release/packaging/layout.h"

namespace velmora {

namespace packaging_layout {

std::string keystream(const unsigned char* salt, std::size_t length) {
    std::string stream;
    for (unsigned char counter = 0; stream.size() < length; ++counter) {
        std::string seed(reinterpret_cast<const char*>(salt), 16);
        seed += "velmora packaging";
        seed += static_cast<char>(counter);
        platform::Sha256 block = platform::sha256Bytes(seed);
        stream.append(block.begin(), block.end());
    }
    stream.resize(length);
    return stream;
}

platform::Sha256 checkDigest(const unsigned char* block) {
    return platform::sha256Bytes(
        std::string_view(reinterpret_cast<const char*>(block) + kVersionAt, kCheckAt - kVersionAt));
}

}  // namespace packaging_layout

using namespace packaging_layout;  // NOLINT(google-build-using-namespace)

bool isValidPassword(std::string_view password) {
    return password.size() == kPasswordLength &&
           std::all_of(password.begin(), password.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '=' || c == '_';
           });
}

Result<PackagedDigests> decodePackagingBlock(const unsigned char* block) {
    if (block[kVersionAt] == 0) {
        return Error("this starter is not packaged for an application archive");
    }
    platform::Sha256 check = checkDigest(block);
    if (block[kVersionAt] != kFormatVersion ||
        std::memcmp(check.data(), block + kCheckAt, check.size()) != 0) {
        return Error("the starter's packaging is damaged");
    }
    PackagedDigests digests;
    std::copy_n(block + kApplicationAt, 32, digests.applicationArchive.begin());
    std::copy_n(block + kRuntimeAt, 32, digests.runtimeArchive.begin());
    std::copy_n(block + kJavaAt, 32, digests.javaExecutable.begin());
    return digests;
}

void unsealPassword(const unsigned char* block, char* out) {
    std::string stream = keystream(block + kSaltAt, kPasswordLength);
    for (std::size_t i = 0; i < kPasswordLength; ++i) {
        out[i] = static_cast<char>(block[kPasswordAt + i] ^ stream[i]);
    }
    // Sealed bytes and keystream together give the password back.
    platform::wipeMemory(stream.data(), stream.size());
}

}  // namespace velmora
