#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "zip/reader.h"

namespace velmora {

// The data of the entries that an extraction writes, inflated in archive
// order on a thread of its own while the extraction writes what came before,
// so that inflating and writing overlap. What is inflated and not yet taken
// stays below kInFlight bytes whatever the archive holds: an entry of any
// size comes in pieces of at most kPieceSize, each in a buffer of that size
// that goes round again once written, so that memory is not asked of the
// system, and cleared by it, for every piece. Stopping, or going, ends the
// thread; what it inflated and nobody took is dropped.
class InflatingAhead {
  public:
    static constexpr std::size_t kPieceSize = std::size_t{256} * 1024;
    static constexpr std::size_t kInFlight = std::size_t{16} * 1024 * 1024;

    // The next bytes of one entry, read as a sequential reader reads them. A
    // piece that ends the entry is `last`; when reading failed there,
    // `failure` holds the reader's error and `bytes` what came before it.
    struct Piece {
        std::unique_ptr<unsigned char[]> bytes;  // kPieceSize of room
        std::size_t size = 0;
        bool last = false;
        Status failure;
    };

    // Inflates the entries `indices` of `archive`, in that order. While this
    // object lives nothing else may read `archive`'s data.
    InflatingAhead(const ZipArchive& archive, std::vector<std::size_t> indices);
    InflatingAhead(const InflatingAhead&) = delete;
    InflatingAhead& operator=(const InflatingAhead&) = delete;
    ~InflatingAhead();

    // The next piece in order: every piece of the first entry, then of the
    // second, and so on; it stays until the next call. Waits for the thread
    // when it is not there yet. Rethrows what the thread threw.
    const Piece& next();

    // Whether the thread has stopped of its own accord: waiting for room, or
    // done. Only a test needs it: what the thread took from the archive can
    // be looked at once it stops, without guessing how long that takes.
    bool threadRests();

  private:
    // Reads the entries one piece after another; used by one thread at a time.
    class Reader {
      public:
        Reader(const ZipArchive& archive, std::vector<std::size_t> indices)
            : archive_(archive), indices_(std::move(indices)) {}
        bool done() const { return next_ == indices_.size(); }
        // Fills `buffer` with the next piece.
        Piece read(std::unique_ptr<unsigned char[]> buffer);

      private:
        const ZipArchive& archive_;
        std::vector<std::size_t> indices_;
        std::size_t next_ = 0;  // the entry being read, or the next to open
        std::optional<ZipEntryStream> open_;
        std::uint64_t rest_ = 0;  // bytes the open entry has still to give, as recorded
    };

    // Pieces that a waiting writer lets come before it starts again.
    static constexpr std::size_t kPiecesToWake = 16;

    void inflate();
    std::unique_ptr<unsigned char[]> spareBuffer();
    bool waitForRoom();
    bool roomAgain() const;
    bool enoughToWrite() const;
    void stop();

    Reader reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;
    std::size_t held_ = 0;  // the room of every piece being made or not yet taken
    std::vector<std::unique_ptr<unsigned char[]>> spares_;
    Piece current_;  // the piece the writer has
    bool stopping_ = false;
    bool finished_ = false;  // the thread has made its last piece
    bool inflaterWaiting_ = false;
    bool writerWaiting_ = false;
    std::exception_ptr thrown_;
    std::thread thread_;
};

}  // namespace velmora
