/*
 * Assembles the key text in one heap buffer of exact size, which its owner wipes on destruction.
 */
#include "starter/key_material.h"

#include <algorithm>

#include "platform/platform.h"

namespace velmora {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Returns the position after the line end, where the next field starts.
char* put(char* out, std::string_view field) {
    out = std::copy(field.begin(), field.end(), out);
    return std::copy(kLineEnd.begin(), kLineEnd.end(), out);
}

}  // namespace

XKey makeXKey(PasswordSource password) {
    return XKey{"AES/CBC/PKCS5Padding", "128", "128", std::move(password)};
}

KeyMaterial::KeyMaterial(std::size_t size) : bytes_(std::make_unique<char[]>(size)), size_(size) {}

KeyMaterial::~KeyMaterial() {
    wipe();
}

void KeyMaterial::wipe() {
    // A moved-from object holds no buffer. Wiping twice is harmless, as happens when runJvm has
    // wiped before the destructor.
    if (bytes_) {
        platform::wipeMemory(bytes_.get(), size_);
    }
}

KeyMaterial buildKeyMaterial(const XKey& key) {
    // Four lines with two bytes of line end each: makeXKey's fields give 20 + 3 + 3 + 8 = 34 bytes
    // plus the password.
    KeyMaterial material(key.algorithm.size() + key.keysize.size() + key.ivsize.size() +
                         key.password.size + 4 * kLineEnd.size());
    char* out = put(material.data(), key.algorithm);
    out = put(out, key.keysize);
    out = put(out, key.ivsize);
    key.password.writeInto(out);
    // The password is already in place, so an empty field adds just its line end.
    put(out + key.password.size, {});
    return material;
}

}  // namespace velmora
