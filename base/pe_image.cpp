/*
 * Finds the signature parts of a PE image by following its headers, without loading or running it.
 * peSignatureLayout goes from the fixed offset field to the PE header, the optional header and its
 * certificate table entry, checking each range before reading it. The layout it returns is then
 * passed to peSignedData together with the same image, to get at the first certificate's contents.
 * Malformed input comes back as an Error value.
 */
#include "base/pe_image.h"

#include <cstdint>

namespace velmora {

namespace {

// This offset counts from the start of the file; those named as inside the optional header or its
// directories count from the start of that header.
constexpr std::size_t kPeOffsetAt = 0x3C;
constexpr std::size_t kCoffHeaderSize = 24;  // "PE\0\0" and the file header
constexpr std::size_t kOptionalSizeAt = 20;  // SizeOfOptionalHeader, from "PE\0\0" on
constexpr std::size_t kChecksumInOptional = 64;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kPe32DirectoriesAt = 96;
constexpr std::size_t kPe32PlusDirectoriesAt = 112;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::size_t kCertificateHeaderSize = 8;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kCertificatePkcsSignedData = 0x0002;

// Little-endian fields, only where the whole field lies inside `image`.
bool fits(std::string_view image, std::size_t at, std::size_t size) {
    // Written as a subtraction because `at + size` could wrap around; the first test keeps the
    // subtraction itself from wrapping.
    return at <= image.size() && size <= image.size() - at;
}

// Callers check the range first, and `size` is at most 4. Bytes are taken from the last to the
// first, so 0B 01 reads as 0x10B.
std::uint32_t readLe(std::string_view image, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(image[at + i]);
    }
    return value;
}

Error damaged(const std::string& what) {
    return Error("a damaged Windows executable: " + what);
}

}  // namespace

bool isPeImage(std::string_view image) {
    return image.substr(0, 2) == "MZ";
}

Result<PeSignatureLayout> peSignatureLayout(std::string_view image) {
    if (!fits(image, kPeOffsetAt, 4)) {
        return damaged("no PE header");
    }
    const std::size_t pe = readLe(image, kPeOffsetAt, 4);
    // The explicit length keeps the two NUL bytes in the comparison; a plain literal would end
    // after "PE".
    if (!fits(image, pe, kCoffHeaderSize) || image.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
        return damaged("no PE header");
    }
    const std::size_t optional = pe + kCoffHeaderSize;
    const std::size_t optionalSize = readLe(image, pe + kOptionalSizeAt, 2);
    if (!fits(image, optional, optionalSize) || optionalSize < 2) {
        return damaged("the optional header runs past the end of the file");
    }
    const std::uint32_t magic = readLe(image, optional, 2);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) {
        return damaged("an optional header of unknown format");
    }
    const std::size_t directories =
        magic == kPe32Magic ? kPe32DirectoriesAt : kPe32PlusDirectoriesAt;
    const std::size_t securityEntry = directories + kSecurityDirectory * kDirectoryEntrySize;
    // The entry ends at byte 136 of a PE32 optional header and byte 152 of a PE32+ one. The
    // directory count sits in the 4 bytes before the first directory and must be at least 5 for
    // index 4 to exist. The size is tested first, so that the count is read from inside the
    // header.
    if (optionalSize < securityEntry + kDirectoryEntrySize ||
        readLe(image, optional + directories - 4, 4) <= kSecurityDirectory) {
        return damaged("no certificate table entry in the optional header");
    }
    PeSignatureLayout layout;
    layout.checksumAt = optional + kChecksumInOptional;
    layout.securityEntryAt = optional + securityEntry;
    // Unlike other directory entries, this one holds a file offset and not a memory address, so it
    // indexes the image directly.
    layout.tableAt = readLe(image, layout.securityEntryAt, 4);
    layout.tableSize = readLe(image, layout.securityEntryAt + 4, 4);
    if (layout.tableSize == 0) {
        // An unsigned image reports offset 0, whatever its entry holds.
        layout.tableAt = 0;
        return layout;
    }
    // The table has to start after its own directory entry.
    if (layout.tableAt < layout.securityEntryAt + kDirectoryEntrySize ||
        !fits(image, layout.tableAt, layout.tableSize)) {
        return damaged("the certificate table lies outside the file");
    }
    return layout;
}

Result<std::string_view> peSignedData(std::string_view image, const PeSignatureLayout& layout) {
    // The table's bounds are not checked again here, so the layout must come from this same image.
    if (layout.tableSize < kCertificateHeaderSize) {
        return damaged("no signature in the certificate table");
    }
    const std::size_t length = readLe(image, layout.tableAt, 4);
    const std::uint32_t revision = readLe(image, layout.tableAt + 4, 2);
    const std::uint32_t type = readLe(image, layout.tableAt + 6, 2);
    if (length < kCertificateHeaderSize || length > layout.tableSize) {
        return damaged("a certificate entry whose length does not fit its table");
    }
    if (revision != kCertificateRevision2 || type != kCertificatePkcsSignedData) {
        return damaged("a certificate entry that holds no PKCS#7 signature");
    }
    // The entry's length includes its 8-byte header: a length of 1000 yields 992 bytes. The result
    // is a view into `image` and lives no longer than its bytes.
    return image.substr(layout.tableAt + kCertificateHeaderSize, length - kCertificateHeaderSize);
}

}  // namespace velmora
