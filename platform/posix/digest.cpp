// POSIX stand-in backend: SHA-256 from libcrypto.

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

namespace velmora::platform {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The returned context is already set to SHA-256, so callers go straight to EVP_DigestUpdate; the
// deleter frees it on every way out.
DigestContext newContext() {
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    return ctx;
}

// Ends the hash: the context takes no more data after this.
Sha256 finish(EVP_MD_CTX* ctx) {
    Sha256 digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &size);
    return digest;
}

}  // namespace

Result<Sha256> sha256File(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return posix::pathError("open", path, errno);
    }
    DigestContext ctx = newContext();
    char buf[65536];
    std::size_t n = 0;
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart before fclose discards the stream.
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
        EVP_DigestUpdate(ctx.get(), buf, n);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return posix::pathError("read", path, EIO);
    }
    return finish(ctx.get());
}

Result<Sha256> sha256File(const InputFile& file) {
    DigestContext ctx = newContext();
    char buf[65536];
    for (std::uint64_t offset = 0;;) {
        // A short read is fine, since the offset moves by what arrived and only a count of 0 ends
        // the loop. With full reads, 70000 bytes come as 65536, then 4464, then 0.
        Result<std::size_t> n = file.readAt(offset, buf, sizeof buf);
        if (!n) {
            return n.error();
        }
        if (*n == 0) {
            return finish(ctx.get());
        }
        EVP_DigestUpdate(ctx.get(), buf, *n);
        offset += *n;
    }
}

Sha256 sha256Bytes(std::string_view bytes) {
    DigestContext ctx = newContext();
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    return finish(ctx.get());
}

struct Sha256Stream::State {
    DigestContext context = newContext();
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, because unique_ptr must be able to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
    EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

Sha256 Sha256Stream::finish() {
    // Qualified, as a plain finish would name this member function.
    return velmora::platform::finish(state_->context.get());
}

}  // namespace velmora::platform
