/*
 * Turns the external attributes of a ZIP entry into a directory flag and permission bits, choosing
 * the Unix or the DOS reading by the system that made the entry, then lets a trailing slash in the
 * name override the flag.
 */
#include "zip/attributes.h"

namespace velmora {

namespace {

constexpr std::uint8_t kMsDos = 0;
constexpr std::uint8_t kUnix = 3;
constexpr std::uint8_t kWindowsNtfs = 11;
constexpr std::uint8_t kVfat = 14;
constexpr std::uint8_t kMacOsX = 19;

constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixPermissions = 07777;  // rwx for all three, setuid, setgid, sticky

constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosDirectory = 0x10;

EntryMode unixMode(std::uint32_t externalAttributes) {
    // For example, 0x81A40000 gives mode 0100644: a file with permissions 0644.
    std::uint32_t mode = externalAttributes >> 16;
    return EntryMode{(mode & kUnixTypeMask) == kUnixDirectory, mode & kUnixPermissions};
}

EntryMode dosMode(std::uint32_t externalAttributes) {
    bool isDir = (externalAttributes & kDosDirectory) != 0;
    unsigned perm = isDir ? 0777 : 0666;
    if ((externalAttributes & kDosReadOnly) != 0) {
        // Drops the write bits: a file goes from 0666 to 0444, a directory from 0777 to 0555.
        perm &= ~0222U;
    }
    return EntryMode{isDir, perm};
}

EntryMode modeFromAttributes(std::uint8_t madeBy, std::uint32_t externalAttributes) {
    switch (madeBy) {
        case kUnix:
        case kMacOsX:
            return unixMode(externalAttributes);
        case kMsDos:
        case kWindowsNtfs:
        case kVfat:
            return dosMode(externalAttributes);
        default:
            return EntryMode{};
    }
}

}  // namespace

EntryMode entryMode(std::uint8_t madeBy, std::uint32_t externalAttributes, std::string_view name) {
    EntryMode mode = modeFromAttributes(madeBy, externalAttributes);
    if (!name.empty() && name.back() == '/') {
        // Only the flag changes; the permissions stay as the attributes gave them, even zero.
        mode.isDir = true;
    }
    return mode;
}

}  // namespace velmora
