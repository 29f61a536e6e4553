// An extraction inflates ahead of its writing; what it returns and leaves on
// disk must be what one pass that inflates each entry as it writes it leaves,
// also when it fails at an entry deep in a long run, with the entries after
// it already inflated.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/sequential_unzip.h"
#include "tests/support/zip_builder.h"
#include "zip/unzip.h"

namespace velmora {

namespace {

using ziptest::kStored;
using ziptest::TestEntry;

struct Outcome {
    std::optional<std::string> error;
    std::map<std::string, std::string> tree;

    bool operator==(const Outcome&) const = default;
};

std::string filler(std::size_t size, std::size_t seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + seed + i / 97) % 26);
    }
    return text;
}

// Some hundreds of entries of all sizes, a few of them larger than a piece
// of inflated data, and stored and deflated ones.
std::vector<TestEntry> longRun() {
    std::vector<TestEntry> entries = {{.name = "blocker", .data = "a file"},
                                      {.name = "adir/", .method = kStored}};
    for (std::size_t i = 0; i < 300; ++i) {
        const std::size_t size = i % 25 == 0 ? 300000 + i : i * 13;
        TestEntry entry{.name = "d" + std::to_string(i % 9) + "/f" + std::to_string(i),
                        .data = filler(size, i)};
        if (i % 7 == 0) {
            entry.method = kStored;
        }
        entries.push_back(entry);
    }
    return entries;
}

// The compressed bytes of an entry whose deflate stream breaks after a
// good first part.
std::string brokenDeflate(const std::string& data) {
    return ziptest::deflateRaw(data.substr(0, data.size() / 2), false) + std::string(64, '\xff');
}

struct FailingEntry {
    const char* what;
    TestEntry entry;
    std::optional<std::string> compressed{};  // stored as given, in place of the data's own
};

std::string archiveFailingAt(const std::vector<TestEntry>& run, std::size_t at,
                             const std::optional<FailingEntry>& failing) {
    ziptest::ArchiveWriter writer;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (i == at && failing) {
            const TestEntry& entry = failing->entry;
            if (failing->compressed) {
                writer.addRaw(entry, *failing->compressed, entry.data.size(),
                              ziptest::crcOf(entry.data));
            } else {
                writer.add(entry);
            }
        }
        writer.add(run[i]);
    }
    return writer.finish();
}

class UnzipPipeline : public ::testing::Test {
  protected:
    // Both passes write into the same place, one after the other, so that
    // their error texts name the same paths.
    Outcome outcomeOf(bool sequential) {
        (void)platform::removeAll(dest_);
        Status done =
            sequential ? ziptest::sequentialUnzip(archive_, dest_) : unzip(archive_, dest_, {});
        return {done.ok() ? std::nullopt : std::optional(done.error().text()),
                ziptest::fileTree(dest_)};
    }

    ziptest::TempDir dir_;
    const std::string archive_ = dir_ / "in.zip";
    const std::string dest_ = dir_ / "dest";
};

TEST_F(UnzipPipeline, FailsInTheMiddleOfALongRunAsOneSequentialPassDoes) {
    const std::string big = filler(700000, 5);
    const FailingEntry cases[] = {
        {"bad checksum", {.name = "fail/crc.bin", .data = big, .crc32 = 42}},
        {"bad compressed data", {.name = "fail/broken.bin", .data = big}, brokenDeflate(big)},
        {"path outside the destination", {.name = "../escape.txt", .data = "x"}},
        {"file where a directory goes", {.name = "blocker/x.txt", .data = "x"}},
        {"directory where a file goes", {.name = "adir", .data = "x"}},
        {"unsupported method", {.name = "fail/method.bin", .data = big, .method = 12}},
    };
    const std::vector<TestEntry> run = longRun();
    for (const FailingEntry& failing : cases) {
        ziptest::TempDir::writeAt(archive_, archiveFailingAt(run, run.size() / 2, failing));
        const Outcome expected = outcomeOf(true);
        const Outcome got = outcomeOf(false);
        ASSERT_TRUE(expected.error.has_value()) << failing.what;
        EXPECT_EQ(got.error, expected.error) << failing.what;
        EXPECT_TRUE(got.tree == expected.tree) << failing.what;
        EXPECT_FALSE(got.tree.contains("d8/f296")) << failing.what;
    }
}

TEST_F(UnzipPipeline, WritesALongRunAsOneSequentialPassDoes) {
    const std::vector<TestEntry> run = longRun();
    ziptest::TempDir::writeAt(archive_, archiveFailingAt(run, 0, std::nullopt));
    const Outcome expected = outcomeOf(true);
    const Outcome got = outcomeOf(false);
    EXPECT_EQ(got.error, std::nullopt);
    EXPECT_TRUE(got.tree == expected.tree);
    EXPECT_EQ(got.tree.at("d8/f296"), filler(std::size_t{296} * 13, 296));
}

}  // namespace

}  // namespace velmora
