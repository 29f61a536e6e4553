// What the extraction inflates ahead of its writing stays within its room
// however far the archive goes on: a writer that takes nothing holds the
// thread back.

#include "zip/inflating_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_source.h"
#include "tests/support/zip_builder.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;

// Four pieces each, the last one byte short of full: the room holds a whole
// number of entries, and one piece more than it holds would add almost a
// piece's bytes.
constexpr std::size_t kEntrySize = 4 * InflatingAhead::kPieceSize - 1;
constexpr std::size_t kEntries = 24;
// What reading the local headers of the entries in the room adds.
constexpr std::uint64_t kHeaders = 4096;

// Stored entries: what the thread reads from the archive is what it has
// inflated, give or take the local headers.
std::string storedArchive() {
    std::vector<ziptest::TestEntry> entries;
    for (std::size_t i = 0; i < kEntries; ++i) {
        entries.push_back({.name = "app/f" + std::to_string(i) + ".bin",
                           .data = std::string(kEntrySize, static_cast<char>('a' + i % 26)),
                           .method = ziptest::kStored});
    }
    return ziptest::zipBytes(entries);
}

TEST(InflatingAhead, StopsAtItsRoomWhileNothingIsTaken) {
    const std::string bytes = storedArchive();
    ziptest::RecordedReads reads;
    Result<ZipArchive> archive = ZipArchive::open(ziptest::recordingSource(bytes, reads), "in.zip");
    ASSERT_TRUE(archive) << archive.error().text();
    const std::uint64_t opening = reads.total;
    std::vector<std::size_t> indices(kEntries);
    std::iota(indices.begin(), indices.end(), 0);

    InflatingAhead ahead(*archive, indices);
    // A limit far beyond any machine's time to copy 16 MiB; the thread
    // normally rests within milliseconds.
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (!ahead.threadRests() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(ahead.threadRests());
    const std::uint64_t taken = reads.total - opening;
    EXPECT_LE(taken, InflatingAhead::kInFlight + kHeaders);
    EXPECT_GE(taken, InflatingAhead::kInFlight - kHeaders);
}

}  // namespace

}  // namespace velmora
