#pragma once

#include <string>

namespace velmora {

// The key material that opens the encrypted application archive, handed to
// the JVM on its standard input.
struct XKey {
    std::string algorithm;
    std::string keysize;
    std::string ivsize;
    std::string password;
};

// The starter's key: fixed transformation and sizes, the packaged password.
XKey makeXKey(std::string password);

// Each field on a line of its own, every line ended by CR LF, nothing else.
std::string buildKeyMaterial(const XKey& key);

}  // namespace velmora
