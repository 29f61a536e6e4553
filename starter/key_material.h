#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace velmora {

// How the password gets into the key material: `writeInto` puts its `size`
// bytes at `out`, so that it is unsealed straight into the one buffer that
// holds it and stands nowhere else.
struct PasswordSource {
    std::size_t size = 0;
    std::function<void(char* out)> writeInto;
};

// The key material that opens the encrypted application archive, handed to
// the JVM on its standard input.
struct XKey {
    std::string_view algorithm;
    std::string_view keysize;
    std::string_view ivsize;
    PasswordSource password;
};

// The starter's key: fixed transformation and sizes, the packaged password.
XKey makeXKey(PasswordSource password);

// The only copy of the key material: a buffer of fixed size that never
// moves its bytes and is wiped when it goes, or as soon as it has been fed.
class KeyMaterial {
  public:
    explicit KeyMaterial(std::size_t size);
    KeyMaterial(KeyMaterial&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    KeyMaterial& operator=(KeyMaterial&&) = delete;
    KeyMaterial(const KeyMaterial&) = delete;
    KeyMaterial& operator=(const KeyMaterial&) = delete;
    ~KeyMaterial();

    std::string_view bytes() const { return {bytes_.get(), size_}; }
    char* data() { return bytes_.get(); }
    void wipe();

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Each field on a line of its own, every line ended by CR LF, nothing else.
KeyMaterial buildKeyMaterial(const XKey& key);

}  // namespace velmora
