#include "zip/inflating_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

InflatingAhead::Piece InflatingAhead::Reader::read(std::unique_ptr<unsigned char[]> buffer) {
    Piece piece;
    piece.bytes = std::move(buffer);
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
    // Each read asks for as much as a pass that copies each entry through a
    // buffer of kPieceSize asks for: how much of a damaged stream comes out
    // before its failure depends on it, and must not differ from that pass.
    // So a piece takes a second read only where the rest of the entry fits.
    do {
        Result<std::size_t> got =
            open_->read(piece.bytes.get() + piece.size, kPieceSize - piece.size);
        if (!got || *got == 0) {
            piece.last = true;
            piece.failure = got.status();
            break;
        }
        piece.size += *got;
        rest_ -= std::min<std::uint64_t>(*got, rest_);
    } while (rest_ < kPieceSize - piece.size);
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

// Once the pieces fill their room, the thread waits until half of it is
// free, and the writer that finds none waits for a few; so neither side
// wakes the other for every piece, which costs most where other programs
// keep the cores busy.
bool InflatingAhead::waitForRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_ + kPieceSize > kInFlight) {
        inflaterWaiting_ = true;
        changed_.wait(lock, [this] { return stopping_ || roomAgain(); });
        inflaterWaiting_ = false;
    }
    if (stopping_) {
        return false;
    }
    held_ += kPieceSize;
    return true;
}

std::unique_ptr<unsigned char[]> InflatingAhead::spareBuffer() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!spares_.empty()) {
            std::unique_ptr<unsigned char[]> spare = std::move(spares_.back());
            spares_.pop_back();
            return spare;
        }
    }
    return std::make_unique_for_overwrite<unsigned char[]>(kPieceSize);
}

bool InflatingAhead::roomAgain() const {
    return held_ <= kInFlight / 2;
}

bool InflatingAhead::enoughToWrite() const {
    return pieces_.size() >= kPiecesToWake || held_ >= kInFlight / 4;
}

// After a failed read nothing more is inflated: the extraction stops at that
// entry at the latest.
void InflatingAhead::inflate() {
    try {
        bool failed = false;
        while (!failed && !reader_.done() && waitForRoom()) {
            Piece piece = reader_.read(spareBuffer());
            failed = !piece.failure.ok();
            const std::lock_guard<std::mutex> lock(mutex_);
            pieces_.push_back(std::move(piece));
            if (writerWaiting_ && enoughToWrite()) {
                changed_.notify_all();
            }
        }
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        thrown_ = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool InflatingAhead::threadRests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return inflaterWaiting_ || finished_;
}

const InflatingAhead::Piece& InflatingAhead::next() {
    if (!thread_.joinable()) {
        std::unique_ptr<unsigned char[]> buffer =
            current_.bytes ? std::move(current_.bytes)
                           : std::make_unique_for_overwrite<unsigned char[]>(kPieceSize);
        current_ = reader_.read(std::move(buffer));
        return current_;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_.bytes) {
        spares_.push_back(std::move(current_.bytes));
    }
    if (pieces_.empty()) {
        writerWaiting_ = true;
        changed_.wait(lock, [this] { return finished_ || (!pieces_.empty() && enoughToWrite()); });
        writerWaiting_ = false;
    }
    if (pieces_.empty()) {
        // The thread ended before this piece: it threw, since every entry
        // asked for is made before it ends otherwise.
        std::rethrow_exception(thrown_);
    }
    current_ = std::move(pieces_.front());
    pieces_.pop_front();
    held_ -= kPieceSize;
    if (inflaterWaiting_ && roomAgain()) {
        changed_.notify_all();
    }
    return current_;
}

}  // namespace velmora
