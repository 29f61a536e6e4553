/*
 * Checks which entries of a package the launcher leaves unwritten, and that a package is refused
 * when a file of it would land on a folder of the installation. The archives are real ones in a
 * temporary directory, but the sites are only Windows and POSIX paths, so both naming styles are
 * tried on either system. Other names of a file, and what stands at a path, are answered by small
 * functions passed in. A table covers the exclusions alone; the last two tests go through the
 * whole package check.
 */
#include "launcher/package_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

using ziptest::TestEntry;

const PackageSite kWindowsSite{"C:\\svc",
                               kWindowsStyle,
                               "C:\\svc\\launcher.exe",
                               {"C:\\svc\\version\\next.zip", "C:\\svc\\version-task.txt"}};
const PackageSite kPosixSite{
    "/svc", kPosixStyle, "/svc/launcher", {"/svc/version/next.zip", "/svc/version-task.txt"}};

// The package's short name, as Windows may give it, and hard links of the
// launcher and the package elsewhere: only the launcher's is looked for there.
bool otherNames(const std::string& a, const std::string& b) {
    // The match goes one way: `a` is the full path an entry would get, `b` the path to protect.
    // The entry version/NEXT~1.ZIP has to arrive as C:\svc\version\NEXT~1.ZIP, and swapped
    // arguments would give false.
    return (a == "C:\\svc\\version\\NEXT~1.ZIP" && b == "C:\\svc\\version\\next.zip") ||
           (a == "C:\\svc\\bin\\linked.exe" && b == "C:\\svc\\launcher.exe") ||
           (a == "C:\\svc\\bin\\linked.zip" && b == "C:\\svc\\version\\next.zip");
}

struct ExclusionCase {
    const char* what;
    const PackageSite* site;
    std::vector<std::string> names;
    // Compared as a vector, so the order counts as well as the names.
    std::vector<std::string> excluded;
};

class PackageExclusions : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(PackageExclusions, LeaveTheLauncherThePackageAndTheTaskFileUnwritten) {
    const ExclusionCase& c = GetParam();
    std::vector<TestEntry> entries;
    for (const std::string& name : c.names) {
        entries.push_back({.name = name});
    }
    // Declared before the package, so that the archive is destroyed before its directory is
    // removed.
    ziptest::TempDir dir;
    Result<ZipArchive> package = ZipArchive::open(dir.write("p.zip", ziptest::zipBytes(entries)));
    ASSERT_TRUE(package.ok()) << package.error().text();
    EXPECT_EQ(packageExclusions(*package, *c.site, otherNames), c.excluded);
}

// Expected names are grouped by the file they stand for, the launcher first, and keep the
// archive's order within a group. launcher.exe is expected even when the package has no such entry
// and the site's launcher has another name. Case matters on the POSIX site alone, where
// Version/next.zip is a different file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageExclusions,
    ::testing::Values(
        ExclusionCase{
            "windows names",
            &kWindowsSite,
            {"launcher.exe", "Version/Next.ZIP", "version\\next.zip", "a.txt", "./version-task.txt",
             "VERSION-TASK.TXT", "version/other.zip", "bin/launcher.exe", "version/NEXT~1.ZIP"},
            {"launcher.exe", "Version/Next.ZIP", "version\\next.zip", "version/NEXT~1.ZIP",
             "./version-task.txt", "VERSION-TASK.TXT"}},
        ExclusionCase{"posix names",
                      &kPosixSite,
                      {"version/next.zip", "Version/next.zip", "version-task.txt", "launcher.exe",
                       "x/../launcher"},
                      {"launcher.exe", "x/../launcher", "version/next.zip", "version-task.txt"}},
        ExclusionCase{"nothing of them", &kPosixSite, {"a.txt", "version/"}, {"launcher.exe"}},
        ExclusionCase{"the signature and the installed release",
                      &kWindowsSite,
                      {"Version/Installed-Release.TXT", "version-package.sig", "a.txt",
                       "version/installed-release.txt.new", "version\\installed-release.txt"},
                      {"launcher.exe", "version-package.sig", "Version/Installed-Release.TXT",
                       "version\\installed-release.txt"}}),
    [](const ::testing::TestParamInfo<ExclusionCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            // Test names may hold only letters, digits and underscores: "posix names" becomes
            // posix_names.
            c = (c == ' ') ? '_' : c;
        }
        return name;
    });

bool noOtherName(const std::string& /*a*/, const std::string& /*b*/) {
    return false;
}

// The folder webroot/d3 stands in the installation, and nothing else.
Standing webrootFolder(const std::string& path) {
    // Whole paths are compared, so webroot/d3/a.txt finds folders above it but nothing at its own
    // place.
    return (path == "/svc/webroot" || path == "/svc/webroot/d3") ? Standing::folder
                                                                 : Standing::nothing;
}

TEST(CheckPackage, GivesTheExclusionsOfAPackageThatApplies) {
    ziptest::TempDir dir;
    // The package's own entry holds other bytes than the package: it is not
    // read, as it is not written.
    Result<ZipArchive> package = ZipArchive::open(dir.write(
        "p.zip", ziptest::zipBytes({{.name = "webroot/d3/a.txt"},
                                    {.name = "version/next.zip", .data = "x", .crc32 = 1}})));
    ASSERT_TRUE(package.ok());
    Result<std::vector<std::string>> excluded =
        checkPackage(*package, kPosixSite, {noOtherName, webrootFolder});
    // The second entry states a CRC-32 of 1, which is not that of "x", so reading it with its
    // checksum verified would fail here.
    ASSERT_TRUE(excluded.ok()) << excluded.error().text();
    EXPECT_EQ(*excluded, (std::vector<std::string>{"launcher.exe", "version/next.zip"}));
}

TEST(CheckPackage, RefusesAFileWhereTheInstallationHasAFolder) {
    ziptest::TempDir dir;
    Result<ZipArchive> package = ZipArchive::open(
        dir.write("p.zip", ziptest::zipBytes({{.name = "a.txt"}, {.name = "webroot/d3"}})));
    ASSERT_TRUE(package.ok());
    Result<std::vector<std::string>> excluded =
        checkPackage(*package, kPosixSite, {noOtherName, webrootFolder});
    ASSERT_FALSE(excluded.ok());
    EXPECT_EQ(excluded.error().text(),
              "name clash with the installation: \"webroot/d3\" would replace the folder "
              "/svc/webroot/d3");
}

}  // namespace

}  // namespace velmora
