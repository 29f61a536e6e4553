/*
 * Lets libzip read an already open file through its callback protocol. inputFileSource allocates a
 * state and registers it with callback, which libzip then calls with one command at a time, and
 * callback passes reads, stats and seeks to the helpers. The read position lives in that state and
 * goes to readAt with each read. A helper that fails records its error in the state and returns
 * -1, and libzip fetches the details with ZIP_SOURCE_ERROR.
 */
#include "zip/source.h"

#include <zip.h>

#include <cerrno>
#include <memory>

namespace velmora {

namespace {

struct SourceState {
    const platform::InputFile* file;
    // Taken once at creation; stat reports it and seeks are bounded by it.
    zip_uint64_t size = 0;
    zip_uint64_t offset = 0;
    zip_error_t error{};
};

zip_int64_t read(SourceState& state, void* data, zip_uint64_t length) {
    Result<std::size_t> n = state.file->readAt(state.offset, data, length);
    if (!n) {
        zip_error_set(&state.error, ZIP_ER_READ, EIO);
        return -1;
    }
    // Advances by what was really read, so a short read keeps the position right and a failed one
    // leaves it unchanged.
    state.offset += *n;
    return static_cast<zip_int64_t>(*n);
}

zip_int64_t stat(SourceState& state, void* data) {
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->size = state.size;
    // Without this flag openedSize in the reader refuses the source.
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
}

zip_int64_t seek(SourceState& state, void* data, zip_uint64_t length) {
    // Fails for a target outside 0 to size; with size 100, -22 from the end gives 78.
    zip_int64_t to =
        zip_source_seek_compute_offset(state.offset, state.size, data, length, &state.error);
    if (to < 0) {
        return -1;
    }
    state.offset = static_cast<zip_uint64_t>(to);
    return 0;
}

zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<SourceState*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            state.offset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(state, data, length);
        case ZIP_SOURCE_CLOSE:
            // The file belongs to the caller, so it stays open.
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(state, data);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SEEK:
            return seek(state, data, length);
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(state.offset);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&state.error);
            delete &state;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Listing seek and tell marks the source as seekable; -1 ends the list.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

zip_source* inputFileSource(const platform::InputFile& file, zip_error* error) {
    Result<std::uint64_t> size = file.size();
    if (!size) {
        zip_error_set(error, ZIP_ER_READ, EIO);
        return nullptr;
    }
    auto state = std::make_unique<SourceState>();
    state->file = &file;
    state->size = *size;
    zip_error_init(&state->error);
    // Until this succeeds the unique_ptr owns the state, so the failure return frees it.
    zip_source_t* source = zip_source_function_create(callback, state.get(), error);
    if (source == nullptr) {
        return nullptr;
    }
    // From here the source owns its state and frees it on ZIP_SOURCE_FREE.
    (void)state.release();
    return source;
}

}  // namespace velmora
