// Windows backend: SHA-256 from the system's BCrypt provider. bcrypt.dll is
// loaded at run time from the system directory, never imported: where it is
// not one of the system's known DLLs, an imported one would be looked for
// beside the executable first, and a planted copy would run in the process
// that unseals the key.

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/reading.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

namespace {

[[noreturn]] void unavailable(const std::string& reason) {
    writeStderr("SHA-256 unavailable: " + reason + "\n");
    std::abort();
}

// The BCrypt functions that a digest needs.
struct BCrypt {
    decltype(&::BCryptOpenAlgorithmProvider) openAlgorithmProvider;
    decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
    decltype(&::BCryptCreateHash) createHash;
    decltype(&::BCryptHashData) hashData;
    decltype(&::BCryptFinishHash) finishHash;
    decltype(&::BCryptDestroyHash) destroyHash;
};

template <class Function>
Function procedure(HMODULE module, const char* name) {
    FARPROC found = ::GetProcAddress(module, name);
    if (found == nullptr) {
        unavailable(std::string("bcrypt.dll has no ") + name);
    }
    // Through the generic function pointer type, which any other converts to.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

BCrypt loadBCrypt() {
    HMODULE module = ::LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        unavailable("bcrypt.dll: " + windows::systemMessage(::GetLastError()));
    }
    return BCrypt{
        procedure<decltype(BCrypt::openAlgorithmProvider)>(module, "BCryptOpenAlgorithmProvider"),
        procedure<decltype(BCrypt::closeAlgorithmProvider)>(module, "BCryptCloseAlgorithmProvider"),
        procedure<decltype(BCrypt::createHash)>(module, "BCryptCreateHash"),
        procedure<decltype(BCrypt::hashData)>(module, "BCryptHashData"),
        procedure<decltype(BCrypt::finishHash)>(module, "BCryptFinishHash"),
        procedure<decltype(BCrypt::destroyHash)>(module, "BCryptDestroyHash")};
}

// Loaded once, on the first digest, and kept for the program's life.
const BCrypt& bcrypt() {
    static const BCrypt api = loadBCrypt();
    return api;
}

// One running digest. The provider ships with every Windows the system
// supports; without it no digest can be trusted, so the program stops.
class Sha256Digest {
  public:
    Sha256Digest() {
        NTSTATUS status =
            bcrypt().openAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (BCRYPT_SUCCESS(status)) {
            status = bcrypt().createHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
        }
        if (!BCRYPT_SUCCESS(status)) {
            fail(status);
        }
    }
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;
    ~Sha256Digest() {
        if (hash_ != nullptr) {
            bcrypt().destroyHash(hash_);
        }
        if (algorithm_ != nullptr) {
            bcrypt().closeAlgorithmProvider(algorithm_, 0);
        }
    }

    void update(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t size = std::min<std::size_t>(bytes.size(), 1U << 30);
            auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
            NTSTATUS status = bcrypt().hashData(hash_, data, static_cast<ULONG>(size), 0);
            if (!BCRYPT_SUCCESS(status)) {
                fail(status);
            }
            bytes.remove_prefix(size);
        }
    }

    Sha256 finish() {
        Sha256 digest{};
        NTSTATUS status = bcrypt().finishHash(hash_, digest.data(), digest.size(), 0);
        if (!BCRYPT_SUCCESS(status)) {
            fail(status);
        }
        return digest;
    }

  private:
    [[noreturn]] static void fail(NTSTATUS status) {
        unavailable("BCrypt status 0x" + hexText(status));
    }

    static std::string hexText(NTSTATUS status) {
        static const char* digits = "0123456789abcdef";
        auto value = static_cast<std::uint32_t>(status);
        std::string text(8, '0');
        for (int i = 7; i >= 0; --i, value >>= 4) {
            text[static_cast<std::size_t>(i)] = digits[value & 15];
        }
        return text;
    }

    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

Result<Sha256> sha256File(const std::string& path) {
    Sha256Digest digest;
    if (Status read = windows::readChunks(path, [&](std::string_view c) { digest.update(c); });
        !read.ok()) {
        return read.error();
    }
    return digest.finish();
}

Result<Sha256> sha256File(const InputFile& file) {
    Sha256Digest digest;
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t offset = 0;;) {
        Result<std::size_t> n = file.readAt(offset, buffer.data(), buffer.size());
        if (!n) {
            return n.error();
        }
        if (*n == 0) {
            return digest.finish();
        }
        digest.update(std::string_view(buffer.data(), *n));
        offset += *n;
    }
}

Sha256 sha256Bytes(std::string_view bytes) {
    Sha256Digest digest;
    digest.update(bytes);
    return digest.finish();
}

struct Sha256Stream::State {
    Sha256Digest digest;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
    state_->digest.update(bytes);
}

Sha256 Sha256Stream::finish() {
    return state_->digest.finish();
}

}  // namespace velmora::platform
