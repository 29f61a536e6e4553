/*
 * Decodes little-endian integers from byte strings, and reads ranges of an archive file either
 * from memory or through a libzip source. `hold` adds the pieces that `read` searches before it
 * turns to the source. `takeHeld` moves them out, so later reads go to the source again until more
 * is held.
 */
#include "zip/archive_bytes.h"

#include <zip.h>

#include <cstdio>

namespace velmora {

std::uint64_t Fields::at(std::uint64_t offset, int width) const {
    std::uint64_t value = 0;
    // The subtraction comes after the offset test, so a huge offset cannot wrap round and pass.
    if (offset > bytes_.size() || bytes_.size() - offset < static_cast<std::uint64_t>(width)) {
        return 0;
    }
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes_[offset + i]);
    }
    return value;
}

std::optional<std::string> ArchiveBytes::read(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) {
        return std::nullopt;
    }
    for (const HeldBytes& piece : held_) {
        if (offset >= piece.offset && offset - piece.offset <= piece.bytes.size() &&
            length <= piece.bytes.size() - (offset - piece.offset)) {
            return piece.bytes.substr(offset - piece.offset, length);
        }
    }
    std::string bytes(length, '\0');
    if (zip_source_seek(source_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) {
        return std::nullopt;
    }
    std::uint64_t done = 0;
    // A source may return less than asked; its end before `length` bytes counts as failure.
    while (done < length) {
        zip_int64_t got = zip_source_read(source_, bytes.data() + done, length - done);
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return bytes;
}

void ArchiveBytes::hold(std::uint64_t offset, std::string bytes) {
    for (const HeldBytes& piece : held_) {
        if (offset >= piece.offset && offset - piece.offset + bytes.size() <= piece.bytes.size()) {
            return;
        }
    }
    held_.push_back({offset, std::move(bytes)});
}

}  // namespace velmora
