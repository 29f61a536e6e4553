#include "zip/attributes.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

struct ModeCase {
    std::uint8_t madeBy;
    std::uint32_t attributes;
    const char* name;
    bool isDir;
    unsigned perm;
};

TEST(EntryMode, FollowsTheSystemThatMadeTheEntry) {
    const ModeCase cases[] = {
        // Unix-type mode in the upper half, special bits kept.
        {3, 0100644U << 16, "a.txt", false, 0644},
        {3, 0100755U << 16, "bin/java.exe", false, 0755},
        {3, 0104755U << 16, "suid", false, 04755},
        {3, 0041777U << 16, "tmp", true, 01777},
        {3, 0120777U << 16, "link", false, 0777},
        {19, 0040755U << 16, "mac", true, 0755},
        {19, 0100400U << 16, "mac.txt", false, 0400},
        {3, 0x10, "dos-bit-ignored", false, 0},
        // MS-DOS-type attributes in the low byte.
        {0, 0x00, "fat.txt", false, 0666},
        {0, 0x01, "fat-ro.txt", false, 0444},
        {11, 0x10, "ntfs-dir", true, 0777},
        {11, 0x11, "ntfs-ro-dir", true, 0555},
        {11, 0x20, "archive-bit.txt", false, 0666},
        {14, 0x01, "vfat-ro.txt", false, 0444},
        {14, 0100755U << 16, "vfat-upper-ignored", false, 0666},
        // Attributes of other systems are not understood.
        {10, 0x10, "tops20", false, 0},
        {10, 0100644U << 16, "tops20.txt", false, 0},
        {6, 0x00, "hpfs.txt", false, 0},
        // A trailing '/' is a directory whatever the attributes say.
        {10, 0, "dir/", true, 0},
        {3, 0100644U << 16, "file-typed/", true, 0644},
        {0, 0x01, "ro/", true, 0444},
        {0, 0x00, "backslash\\", false, 0666},
    };
    for (const ModeCase& c : cases) {
        EntryMode mode = entryMode(c.madeBy, c.attributes, c.name);
        EXPECT_EQ(mode.isDir, c.isDir) << c.name;
        EXPECT_EQ(mode.perm, c.perm) << c.name;
    }
}

}  // namespace

}  // namespace velmora
