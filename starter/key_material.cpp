#include "starter/key_material.h"

namespace velmora {

XKey makeXKey(std::string password) {
    return XKey{"AES/CBC/PKCS5Padding", "128", "128", std::move(password)};
}

std::string buildKeyMaterial(const XKey& key) {
    const std::string crlf = "\r\n";
    return key.algorithm + crlf + key.keysize + crlf + key.ivsize + crlf + key.password + crlf;
}

}  // namespace velmora
