/*
 * Runs path cleaning, joining and splitting over tables of strings and expected strings. The style
 * is an argument of the calls, so Windows and POSIX rules are both checked on whichever system
 * runs the tests. Cleaning settles separators and dot names, joining puts parts below each other
 * and cleans the result, and taking the directory gives a cleaned path too. The volume cases tie
 * these together: the prefix that volumeLength measures is the part that ".." cannot remove in the
 * other calls.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

// One input with its expected result in each style; both styles accept either separator on input
// and write their own.
struct CleanCase {
    const char* in;
    const char* windows;
    const char* posix;
};

TEST(CleanPath, FollowsTheRuleInBothStyles) {
    // The drive cases show where the styles part. In "C:\..\a" Windows holds on to the root and
    // gives "C:\a", whereas POSIX takes "C:" for an ordinary name, lets ".." cancel it and gives
    // "a". A bare "C:" becomes "C:." in the Windows style, which keeps it relative to that drive's
    // current directory instead of turning it into the root.
    const CleanCase cases[] = {
        {"", ".", "."},
        {".", ".", "."},
        {"a/b", "a\\b", "a/b"},
        {"a\\b", "a\\b", "a/b"},
        {"a//b\\\\c", "a\\b\\c", "a/b/c"},
        {"./a/./b/.", "a\\b", "a/b"},
        {"a/../b", "b", "b"},
        {"a/..", ".", "."},
        {"..", "..", ".."},
        {"../..", "..\\..", "../.."},
        {"../a/../../b", "..\\..\\b", "../../b"},
        {"/a/../..", "\\", "/"},
        {"/x.txt", "\\x.txt", "/x.txt"},
        {"C:\\", "C:\\", "C:"},
        {"C:\\a\\..", "C:\\", "C:"},
        {"C:\\..\\a", "C:\\a", "a"},
        {"C:", "C:.", "C:"},
        {"c:/Program Files/x/", "c:\\Program Files\\x", "c:/Program Files/x"},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(cleanPath(c.in, kWindowsStyle), c.windows) << c.in;
        EXPECT_EQ(cleanPath(c.in, kPosixStyle), c.posix) << c.in;
    }
}

// An initializer_list does not own its elements. Initializing the case array directly with braces
// keeps their storage alive as long as the array, which would not hold for a list copied out of a
// temporary.
struct JoinCase {
    std::initializer_list<std::string_view> parts;
    const char* windows;
};

TEST(JoinPath, JoinsBelowEachOtherAndCleans) {
    // A separator at the start of a later part does not restart the path: "/x.txt" lands below
    // "..\jre". A ".." in a later part still climbs, so "..\jre" with "../evil.txt" gives
    // "..\evil.txt", and joining by itself keeps no name inside the first part. Parts that are all
    // empty give "", unlike cleanPath, which turns "" into ".".
    const JoinCase cases[] = {
        {{"..", "jre", "bin"}, "..\\jre\\bin"},
        {{"..", "jre", "bin", "java.exe"}, "..\\jre\\bin\\java.exe"},
        {{"..\\plugin", "upgrade"}, "..\\plugin\\upgrade"},
        {{"..\\jre", "/x.txt"}, "..\\jre\\x.txt"},
        {{"..\\jre", "../evil.txt"}, "..\\evil.txt"},
        {{"..\\jre", "./"}, "..\\jre"},
        {{"..\\jre", ""}, "..\\jre"},
        {{"C:\\", "a.txt"}, "C:\\a.txt"},
        {{"version", "upgrade.zip\n"}, "version\\upgrade.zip\n"},
        {{"version", "..\\..\\x"}, "..\\x"},
        {{"", ""}, ""},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(joinPath(c.parts, kWindowsStyle), c.windows);
    }
    EXPECT_EQ(joinPath({"..", "jre", "bin"}, kPosixStyle), "../jre/bin");
}

// The separator after a root belongs to the root, so "C:\x.exe" gives "C:\" and not "C:", which
// would mean the drive's current directory. A name without a directory gives ".".
TEST(DirPath, KeepsTheRootSeparator) {
    EXPECT_EQ(dirPath("D:\\svc\\launcher.exe", kWindowsStyle), "D:\\svc");
    EXPECT_EQ(dirPath("C:\\x.exe", kWindowsStyle), "C:\\");
    EXPECT_EQ(dirPath("Z:\\a\\b\\..\\c.exe", kWindowsStyle), "Z:\\a");
    EXPECT_EQ(dirPath("x.exe", kWindowsStyle), ".");
    EXPECT_EQ(dirPath("/opt/svc/bin/velmora", kPosixStyle), "/opt/svc/bin");
    EXPECT_EQ(dirPath("/velmora", kPosixStyle), "/");
}

struct VolumeCase {
    const char* path;
    std::size_t volume;  // in the Windows style; the POSIX style has none
    bool device;
    const char* cleaned;
    const char* dir;
};

TEST(Volumes, AreRootsThatDotDotCannotLeave) {
    // The lengths count the volume without its closing separator: "\\server\share" is 2 + 6 + 1 +
    // 5 = 14, and "\\?\UNC\server\share" is 4 + 3 + 1 + 6 + 1 + 5 = 20. A share that lacks its
    // second name, as in "\\server", still counts as a volume but as a device one. Three leading
    // separators make no volume, so "\\\x\..\..\y" cleans to "\y".
    const VolumeCase cases[] = {
        {"C:\\svc\\launcher.exe", 2, false, "C:\\svc\\launcher.exe", "C:\\svc"},
        {"C:\\launcher.exe", 2, false, "C:\\launcher.exe", "C:\\"},
        {"\\\\server\\share\\svc\\launcher.exe", 14, false, "\\\\server\\share\\svc\\launcher.exe",
         "\\\\server\\share\\svc"},
        {"\\\\server\\share\\launcher.exe", 14, false, "\\\\server\\share\\launcher.exe",
         "\\\\server\\share\\"},
        {"//server/share/svc/../../..", 14, false, "\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share", 14, false, "\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share\\..\\other\\x", 14, false, "\\\\server\\share\\other\\x",
         "\\\\server\\share\\other"},
        {"\\\\?\\C:\\svc\\launcher.exe", 6, false, "\\\\?\\C:\\svc\\launcher.exe",
         "\\\\?\\C:\\svc"},
        {"\\\\?\\C:\\launcher.exe", 6, false, "\\\\?\\C:\\launcher.exe", "\\\\?\\C:\\"},
        {"\\\\?\\C:\\..\\..\\x", 6, false, "\\\\?\\C:\\x", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\server\\share\\svc\\launcher.exe", 20, false,
         "\\\\?\\UNC\\server\\share\\svc\\launcher.exe", "\\\\?\\UNC\\server\\share\\svc"},
        {"\\\\?\\unc\\server\\share\\..\\..\\x", 20, false, "\\\\?\\unc\\server\\share\\x",
         "\\\\?\\unc\\server\\share\\"},
        {"\\\\.\\C:\\svc\\launcher.exe", 6, true, "\\\\.\\C:\\svc\\launcher.exe", "\\\\.\\C:\\svc"},
        {"\\\\.\\pipe\\x", 8, true, "\\\\.\\pipe\\x", "\\\\.\\pipe\\"},
        {"\\??\\C:\\svc\\launcher.exe", 6, true, "\\??\\C:\\svc\\launcher.exe", "\\??\\C:\\svc"},
        {"\\\\?\\Volume{1}\\svc\\x.exe", 13, true, "\\\\?\\Volume{1}\\svc\\x.exe",
         "\\\\?\\Volume{1}\\svc"},
        {"\\\\?\\UNC\\server", 14, true, "\\\\?\\UNC\\server\\", "\\\\?\\UNC\\server\\"},
        {"\\\\?\\GLOBALROOT\\Device\\..\\..\\x", 14, true, "\\\\?\\GLOBALROOT\\x",
         "\\\\?\\GLOBALROOT\\"},
        {"\\\\server", 8, true, "\\\\server\\", "\\\\server\\"},
        {"\\\\\\x\\..\\..\\y", 0, false, "\\y", "\\"},
        {"\\x", 0, false, "\\x", "\\"},
        {"x\\y", 0, false, "x\\y", "x"},
    };
    for (const VolumeCase& c : cases) {
        EXPECT_EQ(volumeLength(c.path, kWindowsStyle), c.volume) << c.path;
        EXPECT_EQ(isDeviceVolume(c.path, kWindowsStyle), c.device) << c.path;
        EXPECT_EQ(cleanPath(c.path, kWindowsStyle), c.cleaned) << c.path;
        EXPECT_EQ(dirPath(c.path, kWindowsStyle), c.dir) << c.path;
        // The same strings again in the POSIX style, where even the drive and share forms must
        // yield no volume.
        EXPECT_EQ(volumeLength(c.path, kPosixStyle), 0u) << c.path;
        EXPECT_FALSE(isDeviceVolume(c.path, kPosixStyle)) << c.path;
    }
}

TEST(Volumes, PosixPathsKeepTheirOwnRules) {
    // Server and share are plain names here, so the two ".." remove both; the Windows style would
    // stop at the share.
    EXPECT_EQ(cleanPath("//server/share/../../x", kPosixStyle), "/x");
    EXPECT_EQ(cleanPath("\\\\?\\C:\\a", kPosixStyle), "/?/C:/a");
    EXPECT_EQ(dirPath("//server/share/velmora", kPosixStyle), "/server/share");
}

TEST(Volumes, RootLengthCoversVolumeAndSeparator) {
    // The share's 14 characters and the separator after it make 15. "C:a" has no separator after
    // the drive, so its root is the 2 characters of "C:" and the path does not count as rooted.
    EXPECT_EQ(rootLength("\\\\server\\share\\a\\b", kWindowsStyle), 15u);
    EXPECT_EQ(rootLength("\\\\?\\UNC\\server\\share\\a", kWindowsStyle), 21u);
    EXPECT_EQ(rootLength("\\\\?\\C:\\a", kWindowsStyle), 7u);
    EXPECT_EQ(rootLength("C:a", kWindowsStyle), 2u);
    EXPECT_EQ(rootLength("/a", kPosixStyle), 1u);
    EXPECT_FALSE(isRootedPath("C:a", kWindowsStyle));
    // A share is rooted even with no separator after it, in contrast to a bare drive prefix.
    EXPECT_TRUE(isRootedPath("\\\\server\\share", kWindowsStyle));
}

TEST(JoinPath, TakesTheVolumeFromTheFirstPartOnly) {
    // Gluing "\" and "\server\share\x" together as text would produce "\\server\share\x" and so
    // turn a path on the current drive into a network share. The join has to keep a single leading
    // separator there. For the same reason a share given as a later part becomes ordinary folders
    // below "C:\svc".
    const JoinCase cases[] = {
        {{"\\\\server\\share\\svc", "..\\..\\..\\x"}, "\\\\server\\share\\x"},
        {{"\\\\?\\C:\\svc", "../../x"}, "\\\\?\\C:\\x"},
        {{"\\\\?\\UNC\\server\\share", "bin", "velmora.exe"},
         "\\\\?\\UNC\\server\\share\\bin\\velmora.exe"},
        {{"\\", "\\server\\share\\x"}, "\\server\\share\\x"},
        {{"/", "/server/share"}, "\\server\\share"},
        {{"C:\\svc", "\\\\server\\share\\x"}, "C:\\svc\\server\\share\\x"},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(joinPath(c.parts, kWindowsStyle), c.windows);
    }
}

}  // namespace

}  // namespace velmora
