#include "zip/end_record.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EndSize = 56;
constexpr std::uint64_t kZip64EndLeadSize = 12;  // signature and the record's own size field
// libzip reads this much of the archive's end and looks for end records in it.
constexpr std::uint64_t kTailSize = 0xFFFF + kEndSize + kZip64LocatorSize;
constexpr std::uint64_t kLargestOffset = 0x7FFFFFFFFFFFFFFF;
constexpr std::uint64_t kSaturated16 = 0xFFFF;
constexpr std::uint64_t kSaturated32 = 0xFFFFFFFF;
// What libzip and this check may read, together, beyond the archive's end for
// the end records they try: enough for hundreds of archives stored near the
// end of another, and a bound on a flood of fake records.
constexpr std::uint64_t kProbeBudget = std::uint64_t{32} * 1024;

// An end record that leads libzip to a directory, in the coordinates of a ZIP
// beginning at the start of the survey.
struct Candidate {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    bool zip64 = false;
    std::uint64_t recordAt = 0;  // where the directory should end: at the (Zip64) end record
    bool agrees = true;          // a Zip64 end record agrees with its locator and the end record
};

// The end of a ZIP that begins at `start` in the file, as libzip reads it.
class Survey {
  public:
    Survey(ArchiveBytes& bytes, std::uint64_t start, std::uint64_t& spent)
        : bytes_(bytes), start_(start), spent_(spent) {}

    // False where the file is too short or its end cannot be read.
    bool readTail() {
        if (bytes_.size() < start_ + kEndSize) {
            return false;
        }
        std::uint64_t length = bytes_.size() - start_;
        std::uint64_t tailSize = std::min(length, kTailSize);
        tailOffset_ = length - tailSize;
        std::optional<std::string> tail = bytes_.read(start_ + tailOffset_, tailSize);
        if (!tail) {
            return false;
        }
        tail_ = std::move(*tail);
        bytes_.hold(start_ + tailOffset_, tail_);
        return true;
    }

    // Every end record that leads to a directory with entries; false when the
    // records cost more to try than the budget allows.
    bool collect(std::vector<Candidate>& found) {
        Fields tail(tail_);
        // libzip leaves room for a Zip64 locator before a record when its
        // buffer is full.
        std::uint64_t from = tail_.size() >= kTailSize ? kZip64LocatorSize : 0;
        for (std::uint64_t at = from; at + kEndSize <= tail_.size(); ++at) {
            if (tail.u32(at) != kEndSignature) {
                continue;
            }
            std::optional<Candidate> candidate = endRecord(at);
            if (spent_ > kProbeBudget) {
                return false;
            }
            if (candidate && leadsToEntries(*candidate)) {
                found.push_back(*candidate);
            }
            if (spent_ > kProbeBudget) {
                return false;
            }
        }
        return true;
    }

    // Where a ZIP would begin whose offsets count from its own start, by the
    // last end record: 0 when none says so.
    std::uint64_t shiftOfLastRecord() const {
        Fields tail(tail_);
        for (std::uint64_t at = tail_.size() - kEndSize + 1; at-- > 0;) {
            if (tail.u32(at) != kEndSignature || tail.u16(at + 20) > tail_.size() - at - kEndSize) {
                continue;
            }
            std::uint64_t end = tailOffset_ + at;
            if (at >= kZip64LocatorSize &&
                tail.u32(at - kZip64LocatorSize) == kZip64LocatorSignature) {
                std::uint64_t recorded = tail.u64(at - kZip64LocatorSize + 8);
                std::uint64_t record =
                    end - kZip64LocatorSize - std::min(end - kZip64LocatorSize, kZip64EndSize);
                return record > recorded ? record - recorded : 0;
            }
            std::uint64_t before = tail.u32(at + 12) + tail.u32(at + 16);
            return end > before ? end - before : 0;
        }
        return 0;
    }

  private:
    std::optional<std::string> readOutside(std::uint64_t offset, std::uint64_t length,
                                           std::uint64_t readerLength) {
        spent_ += length + readerLength;
        if (spent_ > kProbeBudget) {
            return std::nullopt;
        }
        return bytes_.read(start_ + offset, length);
    }

    // libzip's checks of a Zip64 end record through the locator before the
    // end record at `at`, in its order.
    std::optional<Candidate> zip64EndRecord(std::uint64_t at) {
        Fields tail(tail_);
        std::uint64_t locator = at - kZip64LocatorSize;
        std::uint64_t disks = tail.u16(locator + 4);
        std::uint64_t endDisk = tail.u16(locator + 6);
        std::uint64_t recordAt = tail.u64(locator + 8);
        if (recordAt > kLargestOffset || recordAt + kZip64EndSize > locator + tailOffset_) {
            return std::nullopt;
        }
        std::optional<std::string> record;
        if (recordAt >= tailOffset_ && recordAt + kZip64EndSize <= tailOffset_ + tail_.size()) {
            record = tail_.substr(recordAt - tailOffset_, kZip64EndSize);
        } else {
            record = readOutside(recordAt, kZip64EndSize, kZip64EndSize);
        }
        if (!record) {
            return std::nullopt;
        }
        Fields wide(*record);
        if (wide.u32(0) != kZip64EndSignature) {
            return std::nullopt;
        }
        disks = disks == kSaturated16 ? wide.u32(16) : disks;
        endDisk = endDisk == kSaturated16 ? wide.u32(20) : endDisk;
        Candidate c{.offset = wide.u64(48),
                    .size = wide.u64(40),
                    .count = wide.u64(24),
                    .zip64 = true,
                    .recordAt = recordAt};
        if (disks != 0 || endDisk != 0 || c.count != wide.u64(32) || c.offset > kLargestOffset ||
            c.offset + c.size < c.offset || c.offset + c.size > tailOffset_ + recordAt ||
            c.count > c.size / kCentralHeaderSize) {
            return std::nullopt;
        }
        auto agree = [](std::uint64_t narrow, std::uint64_t saturated, std::uint64_t value) {
            return narrow == saturated || narrow == value;
        };
        c.agrees = recordAt + kZip64EndLeadSize + wide.u64(4) == tailOffset_ + locator &&
                   agree(tail.u16(at + 10), kSaturated16, c.count) &&
                   agree(tail.u32(at + 12), kSaturated32, c.size) &&
                   agree(tail.u32(at + 16), kSaturated32, c.offset);
        return c;
    }

    // libzip's checks of the end record at `at` (offset in the tail) before
    // it reads a directory, in its order.
    std::optional<Candidate> endRecord(std::uint64_t at) {
        Fields tail(tail_);
        std::optional<Candidate> c;
        if (at >= kZip64LocatorSize && tail.u32(at - kZip64LocatorSize) == kZip64LocatorSignature) {
            c = zip64EndRecord(at);
        } else if (tail.u32(at + 4) == 0 && tail.u16(at + 8) == tail.u16(at + 10)) {
            c = Candidate{.offset = tail.u32(at + 16),
                          .size = tail.u32(at + 12),
                          .count = tail.u16(at + 10),
                          .recordAt = tailOffset_ + at};
        }
        std::uint64_t comment = tail.u16(at + 20);
        if (!c || c->offset + c->size > tailOffset_ + at ||
            comment > tail_.size() - at - kEndSize) {
            return std::nullopt;
        }
        return c;
    }

    // Whether libzip, reading the directory `c` names, gets past its first
    // entry's signature; an empty directory leads to no entries.
    bool leadsToEntries(const Candidate& c) {
        if (c.size == 0) {
            return false;
        }
        if (c.offset >= tailOffset_) {
            return c.offset - tailOffset_ + c.size <= tail_.size() &&
                   Fields(tail_).u32(c.offset - tailOffset_) == kCentralSignature;
        }
        if (c.offset + kCentralHeaderSize > bytes_.size() - start_) {
            return false;
        }
        std::optional<std::string> signature = readOutside(c.offset, 4, kCentralHeaderSize);
        return signature && Fields(*signature).u32(0) == kCentralSignature;
    }

    ArchiveBytes& bytes_;
    std::uint64_t start_;
    std::uint64_t& spent_;
    std::string tail_;
    std::uint64_t tailOffset_ = 0;
};

Error refusal(const std::string& path, const std::string& reason) {
    return Error("open " + path + ": " + reason);
}

}  // namespace

Result<std::optional<DirectoryPlace>> findDirectory(ArchiveBytes& bytes, const std::string& path) {
    std::uint64_t spent = 0;
    std::vector<Candidate> found;
    std::uint64_t start = 0;
    Survey plain(bytes, 0, spent);
    if (!plain.readTail()) {
        return std::optional<DirectoryPlace>{};
    }
    bool withinBudget = plain.collect(found);
    if (withinBudget && found.empty()) {
        start = plain.shiftOfLastRecord();
        if (start > 0) {
            Survey shifted(bytes, start, spent);
            withinBudget = !shifted.readTail() || shifted.collect(found);
        }
    }
    if (!withinBudget) {
        return refusal(path, "too many end of central directory records");
    }
    if (found.size() > 1) {
        return refusal(path, "more than one central directory");
    }
    if (found.empty()) {
        return std::optional<DirectoryPlace>{};
    }
    const Candidate& c = found.front();
    if (!c.agrees) {
        return refusal(path, "zip64 end of central directory disagrees with the end record");
    }
    if (c.offset + c.size != c.recordAt) {
        return refusal(path, "central directory does not end at its end record");
    }
    return std::optional<DirectoryPlace>{DirectoryPlace{start, c.offset, c.size, c.count, c.zip64}};
}

}  // namespace velmora
