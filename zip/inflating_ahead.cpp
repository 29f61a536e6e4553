#include "zip/inflating_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

std::size_t InflatingAhead::Reader::nextCapacity() const {
    const std::uint64_t rest = open_ ? rest_ : archive_.entries()[indices_[next_]].size;
    // One byte more than the rest, so that the read that finds the end of the
    // data, and checks it, falls into the same piece.
    return static_cast<std::size_t>(std::min<std::uint64_t>(rest + 1, kPieceSize));
}

InflatingAhead::Piece InflatingAhead::Reader::read() {
    Piece piece;
    piece.capacity = nextCapacity();
    if (!open_) {
        const std::size_t index = indices_[next_];
        Result<ZipEntryStream> data = archive_.openEntry(index);
        if (!data) {
            piece.last = true;
            piece.failure = data.error();
            ++next_;
            return piece;
        }
        open_.emplace(std::move(*data));
        rest_ = archive_.entries()[index].size;
    }
    piece.bytes = std::make_unique_for_overwrite<unsigned char[]>(piece.capacity);
    // Each read asks for as much as a pass that copies each entry through a
    // buffer of kPieceSize asks for: how much of a damaged stream comes out
    // before its failure depends on it, and must not differ from that pass.
    // So a piece takes a second read only where the rest of the entry fits.
    do {
        Result<std::size_t> got =
            open_->read(piece.bytes.get() + piece.size, piece.capacity - piece.size);
        if (!got || *got == 0) {
            piece.last = true;
            piece.failure = got.status();
            break;
        }
        piece.size += *got;
        rest_ -= std::min<std::uint64_t>(*got, rest_);
    } while (rest_ < piece.capacity - piece.size);
    if (piece.last) {
        open_.reset();
        ++next_;
    }
    return piece;
}

InflatingAhead::InflatingAhead(const ZipArchive& archive, std::vector<std::size_t> indices)
    : reader_(archive, std::move(indices)) {
    try {
        thread_ = std::thread([this] { inflate(); });
    } catch (const std::system_error&) {
        // Without a thread to be had, each piece is read when it is asked for.
    }
}

InflatingAhead::~InflatingAhead() {
    stop();
}

void InflatingAhead::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool InflatingAhead::waitForRoom(std::size_t capacity) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || held_ + capacity <= kInFlight; });
    if (stopping_) {
        return false;
    }
    held_ += capacity;
    return true;
}

// After a failed read nothing more is inflated: the extraction stops at that
// entry at the latest.
void InflatingAhead::inflate() {
    try {
        bool failed = false;
        while (!failed && !reader_.done() && waitForRoom(reader_.nextCapacity())) {
            Piece piece = reader_.read();
            failed = !piece.failure.ok();
            const std::lock_guard<std::mutex> lock(mutex_);
            pieces_.push_back(std::move(piece));
            changed_.notify_all();
        }
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        thrown_ = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

InflatingAhead::Piece InflatingAhead::next() {
    if (!thread_.joinable()) {
        return reader_.read();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pieces_.empty() || finished_; });
    if (pieces_.empty()) {
        // The thread ended before this piece: it threw, since every entry
        // asked for is made before it ends otherwise.
        std::rethrow_exception(thrown_);
    }
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    held_ -= piece.capacity;
    changed_.notify_all();
    return piece;
}

}  // namespace velmora
