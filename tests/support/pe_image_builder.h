#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::petest {

// Offsets of the small PE32+ image below, which is what a linker lays out
// for one section of code: DOS header, "PE\0\0" at 0x40, the file header,
// the optional header at 0x58, one section header, the section at 0x200.
inline constexpr std::size_t kPeAt = 0x40;
inline constexpr std::size_t kOptionalAt = 0x58;
inline constexpr std::size_t kChecksumAt = kOptionalAt + 64;
inline constexpr std::size_t kRvaCountAt = kOptionalAt + 108;
inline constexpr std::size_t kSecurityEntryAt = kOptionalAt + 112 + std::size_t{4} * 8;
inline constexpr std::size_t kSectionAt = 0x200;
inline constexpr std::size_t kImageSize = 0x400;

inline void putLe(std::string& image, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// An unsigned image that signing tools accept and whose one section returns
// at once.
inline std::string smallPeImage() {
    std::string image(kImageSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    putLe(image, 0x3C, kPeAt, 4);
    image.replace(kPeAt, 4, std::string("PE\0\0", 4));
    putLe(image, kPeAt + 4, 0x8664, 2);              // x64
    putLe(image, kPeAt + 6, 1, 2);                   // one section
    putLe(image, kPeAt + 20, 240, 2);                // SizeOfOptionalHeader
    putLe(image, kPeAt + 22, 0x22, 2);               // executable, large addresses
    putLe(image, kOptionalAt, 0x20B, 2);             // PE32+
    putLe(image, kOptionalAt + 16, 0x1000, 4);       // entry point
    putLe(image, kOptionalAt + 20, 0x1000, 4);       // base of code
    putLe(image, kOptionalAt + 24, 0x140000000, 8);  // image base
    putLe(image, kOptionalAt + 32, 0x1000, 4);       // section alignment
    putLe(image, kOptionalAt + 36, 0x200, 4);        // file alignment
    putLe(image, kOptionalAt + 40, 6, 2);            // OS version
    putLe(image, kOptionalAt + 48, 6, 2);            // subsystem version
    putLe(image, kOptionalAt + 56, 0x2000, 4);       // SizeOfImage
    putLe(image, kOptionalAt + 60, 0x200, 4);        // SizeOfHeaders
    putLe(image, kOptionalAt + 68, 3, 2);            // console
    putLe(image, kOptionalAt + 72, 0x100000, 8);     // stack reserve
    putLe(image, kOptionalAt + 80, 0x1000, 8);       // stack commit
    putLe(image, kOptionalAt + 88, 0x100000, 8);     // heap reserve
    putLe(image, kOptionalAt + 96, 0x1000, 8);       // heap commit
    putLe(image, kRvaCountAt, 16, 4);
    const std::size_t section = kOptionalAt + 240;
    image.replace(section, 5, ".text");
    putLe(image, section + 8, 0x200, 4);          // virtual size
    putLe(image, section + 12, 0x1000, 4);        // virtual address
    putLe(image, section + 16, 0x200, 4);         // raw size
    putLe(image, section + 20, kSectionAt, 4);    // raw data
    putLe(image, section + 36, 0x60000020, 4);    // code, executable, readable
    image[kSectionAt] = static_cast<char>(0xC3);  // ret
    return image;
}

// `image` with a certificate table of `table` appended and named in its header.
inline std::string withCertificateTable(std::string image, const std::string& table) {
    putLe(image, kSecurityEntryAt, image.size(), 4);
    putLe(image, kSecurityEntryAt + 4, table.size(), 4);
    return image + table;
}

// One WIN_CERTIFICATE entry: length, revision 2, PKCS#7 signed data.
inline std::string certificateEntry(const std::string& der, std::uint32_t revision = 0x0200,
                                    std::uint32_t type = 2) {
    std::string entry(8, '\0');
    putLe(entry, 0, 8 + der.size(), 4);
    putLe(entry, 4, revision, 2);
    putLe(entry, 6, type, 2);
    return entry + der;
}

}  // namespace velmora::petest
