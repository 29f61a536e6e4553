/*
 * These tests cover reading through an open input file: reads at a given offset, the error for a
 * missing file, the digest, and what the open handle blocks. Each test creates its own temporary
 * directory and opens a file in it. Expectations that differ by platform are compared with one
 * constant, so the same test body runs on both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace velmora {

namespace {

using ziptest::TempDir;

const bool kWindows = platform::kPathSeparator == '\\';

TEST(InputFile, ReadsAtAnyOffsetAndShortOnlyAtTheEnd) {
    TempDir dir;
    const std::string content = "0123456789";
    Result<platform::InputFile> opened = platform::openInputFile(dir.write("f", content));
    ASSERT_TRUE(opened) << opened.error().text();
    const platform::InputFile& file = *opened;
    EXPECT_EQ(file.size().value(), content.size());
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string expected;
    };
    // A read that crosses the end is cut short: offset 7 with 10 bytes asked gives the 3 bytes
    // "789". Starting at the end or beyond it, as at 10 or 99, succeeds with 0 bytes.
    const Case cases[] = {
        {0, 10, content}, {3, 4, "3456"}, {7, 10, "789"}, {9, 1, "9"},
        {10, 4, ""},      {99, 4, ""},    {0, 0, ""},     {2, 1, "2"},
    };
    for (const Case& c : cases) {
        std::string buffer(c.size, '\0');
        Result<std::size_t> n = file.readAt(c.offset, buffer.data(), c.size);
        ASSERT_TRUE(n) << n.error().text();
        // Cutting the buffer to the reported count checks that count too: one too large would
        // leave NUL bytes in the comparison.
        buffer.resize(*n);
        EXPECT_EQ(buffer, c.expected) << "at " << c.offset << ", " << c.size << " bytes";
    }
}

TEST(InputFile, AMissingFileIsNamedAndDoesNotExist) {
    TempDir dir;
    Result<platform::InputFile> file = platform::openInputFile(dir / "missing");
    ASSERT_FALSE(file);
    // Searching backwards from position 0 is a prefix test, which leaves the system's own wording
    // after the colon open.
    EXPECT_EQ(file.error().text().rfind("open " + (dir / "missing") + ": ", 0), 0U);
    EXPECT_TRUE(file.error().isNotExist());
}

TEST(InputFile, DigestCoversTheWholeFileFromItsStart) {
    TempDir dir;
    const std::string content(200000, 'x');
    Result<platform::InputFile> opened = platform::openInputFile(dir.write("f", content));
    ASSERT_TRUE(opened) << opened.error().text();
    const platform::InputFile& file = *opened;
    std::string head(5, '\0');
    // A read from the middle comes first, to show that the digest does not carry on from wherever
    // an earlier read stopped. The second digest below shows the same after a full pass.
    ASSERT_TRUE(file.readAt(7, head.data(), head.size()));
    EXPECT_EQ(platform::sha256File(file).value(), platform::sha256Bytes(content));
    EXPECT_EQ(platform::sha256File(file).value(), platform::sha256File(dir / "f").value());
}

// What the open file keeps others from doing: nothing on the stand-in, which
// reads the opened file whatever happens to its name; writing, deleting and
// renaming on Windows, where reading stays allowed.
TEST(InputFile, OnWindowsOthersMayReadButNotChangeTheFile) {
    TempDir dir;
    const std::string path = dir.write("f", "checked");
    Result<platform::InputFile> opened = platform::openInputFile(path);
    ASSERT_TRUE(opened) << opened.error().text();
    const platform::InputFile& file = *opened;
    EXPECT_TRUE(platform::readFile(path));
    // Append mode does not truncate, so where the open succeeds the file still holds "checked" for
    // the last read. The temporary stream is closed again at the end of this statement.
    EXPECT_NE(std::ofstream(path, std::ios::app).is_open(), kWindows);
    std::error_code renamed;
    std::filesystem::rename(path, dir / "g", renamed);
    EXPECT_EQ(static_cast<bool>(renamed), kWindows);
    std::error_code removed;
    // The name depends on whether the rename went through. Removing a name that does not exist
    // sets no error, so using the wrong one would test nothing.
    std::filesystem::remove(kWindows ? path : dir / "g", removed);
    EXPECT_EQ(static_cast<bool>(removed), kWindows);
    // By now the file has no name left on POSIX, yet the handle must still deliver all 7 bytes.
    std::string read(7, '\0');
    ASSERT_EQ(file.readAt(0, read.data(), read.size()).value(), 7U);
    EXPECT_EQ(read, "checked");
}

}  // namespace

}  // namespace velmora
