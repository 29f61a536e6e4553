/*
 * Serves an archive held in a string to libzip and logs which bytes libzip fetches.
 * recordingSource() binds the caller's string and log to a heap state, which libzip hands back to
 * recordingCallback() with each command. Opening and seeking move the state's offset, while a read
 * copies bytes, logs them and advances. The caller changes the log's tag between entries, so a
 * range belongs to whatever tag was set when the read happened.
 */
#pragma once

// A libzip source over bytes in memory that counts what is read from it and
// records each range read, under the tag that is current at the time: the
// index of the entry whose data is being read, or none.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

namespace ziptest {

struct RecordedReads {
    static constexpr std::int64_t kNoEntry = -1;
    struct Range {
        // Half-open: `end` is one past the last byte read.
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::int64_t entry = kNoEntry;
    };
    // Bytes delivered, so a byte read twice counts twice.
    std::uint64_t total = 0;
    std::int64_t entry = kNoEntry;  // the tag of the reads to come
    std::vector<Range> ranges;
};

namespace detail {

struct RecordingState {
    const std::string* bytes;
    RecordedReads* reads;
    zip_uint64_t offset = 0;
    zip_error_t error{};
};

// On failure a command stores its error in the state and returns -1; libzip then fetches the
// details with ZIP_SOURCE_ERROR.
inline zip_int64_t recordingCallback(void* userdata, void* data, zip_uint64_t length,
                                     zip_source_cmd_t command) {
    auto& state = *static_cast<RecordingState*>(userdata);
    const zip_uint64_t size = state.bytes->size();
    switch (command) {
        case ZIP_SOURCE_OPEN:
            state.offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Clamped to what is left: 100 bytes asked at offset 950 of 1000 give n = 50 and the
            // range [950, 1000). At the end n is 0, which tells libzip the data is over and logs
            // nothing.
            zip_uint64_t n = std::min(length, size - std::min(state.offset, size));
            std::memcpy(data, state.bytes->data() + state.offset, n);
            if (n > 0) {
                state.reads->total += n;
                state.reads->ranges.push_back({state.offset, state.offset + n, state.reads->entry});
            }
            state.offset += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to =
                zip_source_seek_compute_offset(state.offset, size, data, length, &state.error);
            if (to < 0) {
                return -1;
            }
            state.offset = static_cast<zip_uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(state.offset);
        // Ends the state's life, so nothing may touch `state` after the delete.
        case ZIP_SOURCE_FREE:
            zip_error_fini(&state.error);
            delete &state;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Seek and tell must be listed, since libzip opens an archive only from a seekable
            // source.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace detail

// `bytes` and `reads` must outlive the source.
inline zip_source_t* recordingSource(const std::string& bytes, RecordedReads& reads) {
    auto state = std::make_unique<detail::RecordingState>();
    state->bytes = &bytes;
    state->reads = &reads;
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_function_create(detail::recordingCallback, state.get(), &error);
    zip_error_fini(&error);
    // From here libzip owns the state and gives it back through ZIP_SOURCE_FREE. When creation
    // failed, the unique_ptr still deletes it.
    if (source != nullptr) {
        (void)state.release();
    }
    return source;
}

}  // namespace ziptest

}  // namespace velmora
