/*
 * Writes a manifest as one fixed sequence of bytes and reads that sequence back strictly. After a
 * header line come the release's three numbers and the entry count, then the entries one after
 * another, with big-endian numbers and a length before each name. The reader takes the fields in
 * exactly the order the writer puts them, so a change to one side must be made to the other.
 * Parsing runs on a reader that remembers its first failure, which lets several fields be read
 * before one check.
 */
#include "release/manifest.h"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

// The form's name and version open it, so that no other signed bytes can
// pass for a manifest.
constexpr std::string_view kHeader = "velmora package manifest 1\n";
constexpr std::size_t kDigestSize = 32;
// Beyond any package the tool makes; a count above it is damage, and
// refusing it keeps a hostile count from reserving memory.
constexpr std::uint64_t kMostEntries = 1U << 20;

// Writes the low `width` bytes of `value`, highest first: 258 at width 2 shifts by 8, then 0,
// giving bytes 1 and 2. The value has to fit the width, as higher bytes are not written.
void putNumber(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// Big-endian fields read in turn; a read past the end leaves the reader
// failed for good.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    // Gives 0 when the field cannot be read, which is also a valid value, so callers must ask
    // failed() before relying on it. The cast keeps bytes from 0x80 up from being sign-extended
    // over the digits already gathered.
    std::uint64_t number(int width) {
        std::string_view field = take(static_cast<std::size_t>(width));
        std::uint64_t value = 0;
        for (char c : field) {
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        return value;
    }
    // The size is compared before anything is cut off. The returned view points into the parsed
    // bytes, not into a copy.
    std::string_view take(std::size_t size) {
        if (failed_ || bytes_.size() < size) {
            failed_ = true;
            return {};
        }
        std::string_view field = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return field;
    }
    bool failed() const { return failed_; }
    bool atEnd() const { return !failed_ && bytes_.empty(); }

  private:
    std::string_view bytes_;
    bool failed_ = false;
};

bool readEntry(FieldReader& reader, ManifestEntry& entry) {
    auto nameSize = static_cast<std::size_t>(reader.number(2));
    entry.name = std::string(reader.take(nameSize));
    entry.madeBy = static_cast<std::uint8_t>(reader.number(1));
    entry.externalAttributes = static_cast<std::uint32_t>(reader.number(4));
    entry.size = reader.number(8);
    std::string_view digest = reader.take(kDigestSize);
    // After a failed read the view is empty and nothing is copied; otherwise it holds exactly 32
    // bytes, the length of a SHA-256. The result is judged only below, so `entry` may be partly
    // filled when this returns false.
    std::copy(digest.begin(), digest.end(), entry.digest.begin());
    return !reader.failed() && nameSize > 0;
}

}  // namespace

std::string encodeManifest(const Manifest& manifest) {
    std::string out(kHeader);
    putNumber(out, manifest.release.major, 4);
    putNumber(out, manifest.release.minor, 4);
    putNumber(out, manifest.release.patch, 4);
    putNumber(out, manifest.entries.size(), 4);
    for (const ManifestEntry& entry : manifest.entries) {
        putNumber(out, entry.name.size(), 2);
        out += entry.name;
        putNumber(out, entry.madeBy, 1);
        putNumber(out, entry.externalAttributes, 4);
        putNumber(out, entry.size, 8);
        out.append(entry.digest.begin(), entry.digest.end());
    }
    return out;
}

Result<Manifest> parseManifest(std::string_view bytes) {
    const Error damaged("the package's signed manifest is damaged");
    FieldReader reader(bytes);
    if (reader.take(kHeader.size()) != kHeader) {
        return damaged;
    }
    Manifest manifest;
    manifest.release.major = static_cast<std::uint32_t>(reader.number(4));
    manifest.release.minor = static_cast<std::uint32_t>(reader.number(4));
    manifest.release.patch = static_cast<std::uint32_t>(reader.number(4));
    std::uint64_t count = reader.number(4);
    if (reader.failed() || count > kMostEntries) {
        return damaged;
    }
    std::set<std::string> names;
    for (std::uint64_t i = 0; i < count; ++i) {
        ManifestEntry entry;
        // insert reports a name already seen, which refuses the manifest: with two entries of one
        // name it would be unclear which digest counts.
        if (!readEntry(reader, entry) || !names.insert(entry.name).second) {
            return damaged;
        }
        manifest.entries.push_back(std::move(entry));
    }
    // Bytes left after the last counted entry are refused too.
    if (!reader.atEnd()) {
        return damaged;
    }
    return manifest;
}

}  // namespace velmora
