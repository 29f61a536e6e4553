/*
 * Presents part of an archive file to libzip as a source of its own, by answering libzip's source
 * commands in `callback`. Each source carries one heap-allocated `ViewState`, whose offset counts
 * from the start of the view. Reads add that start and take bytes from a held piece or from the
 * base source; seek and tell touch only the offset. Failures are stored in the state's error,
 * which libzip fetches with a separate command.
 */
#include "zip/archive_view.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

struct ViewState {
    ArchiveView view;
    zip_uint64_t offset = 0;
    zip_error_t error{};
};

const HeldBytes* heldAt(const ArchiveView& view, std::uint64_t at) {
    for (const HeldBytes& piece : view.held) {
        if (at >= piece.offset && at - piece.offset < piece.bytes.size()) {
            return &piece;
        }
    }
    return nullptr;
}

// Copies the base's error, since libzip asks this source, not the base, why a command failed.
void failedBase(ViewState& state) {
    zip_error_t* error = zip_source_error(state.view.base);
    zip_error_set(&state.error, zip_error_code_zip(error), zip_error_code_system(error));
}

zip_int64_t read(ViewState& state, void* data, zip_uint64_t length) {
    zip_uint64_t rest = state.view.size - std::min(state.offset, state.view.size);
    length = std::min(length, rest);
    if (length == 0) {
        return 0;
    }
    std::uint64_t at = state.view.start + state.offset;
    // May return less than asked where the piece ends; the next read goes on from there. With
    // start 100, offset 20 and a piece of 30 bytes at 110, `at` is 120 and 20 bytes are left to
    // copy.
    if (const HeldBytes* piece = heldAt(state.view, at); piece != nullptr) {
        std::uint64_t n =
            std::min<std::uint64_t>(length, piece->bytes.size() - (at - piece->offset));
        std::memcpy(data, piece->bytes.data() + (at - piece->offset), n);
        state.offset += n;
        return static_cast<zip_int64_t>(n);
    }
    // Seeks each time, because reads from memory and `seek` below move the offset without moving
    // the base.
    if (zip_source_seek(state.view.base, static_cast<zip_int64_t>(at), SEEK_SET) != 0) {
        failedBase(state);
        return -1;
    }
    zip_int64_t n = zip_source_read(state.view.base, data, length);
    if (n < 0) {
        failedBase(state);
        return -1;
    }
    state.offset += static_cast<zip_uint64_t>(n);
    return n;
}

zip_int64_t stat(ViewState& state, void* data) {
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->size = state.view.size;
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
}

zip_int64_t seek(ViewState& state, void* data, zip_uint64_t length) {
    // Resolves the whence and distance in `data` against the view's size, and refuses a target
    // outside the view; the offset then stays as it was.
    zip_int64_t to =
        zip_source_seek_compute_offset(state.offset, state.view.size, data, length, &state.error);
    if (to < 0) {
        return -1;
    }
    state.offset = static_cast<zip_uint64_t>(to);
    return 0;
}

zip_int64_t open(ViewState& state) {
    if (zip_source_open(state.view.base) < 0) {
        failedBase(state);
        return -1;
    }
    state.offset = 0;
    return 0;
}

zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<ViewState*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            return open(state);
        case ZIP_SOURCE_READ:
            return read(state, data, length);
        case ZIP_SOURCE_CLOSE:
            zip_source_close(state.view.base);
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(state, data);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SEEK:
            return seek(state, data, length);
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(state.offset);
        // The last command: the pointer that `archiveViewSource` handed out as `state` dangles
        // after it.
        case ZIP_SOURCE_FREE:
            zip_source_free(state.view.base);
            zip_error_fini(&state.error);
            delete &state;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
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

zip_source* archiveViewSource(ArchiveView view, ArchiveView*& state, zip_error* error) {
    auto owned = std::make_unique<ViewState>();
    owned->view = std::move(view);
    zip_error_init(&owned->error);
    zip_source_t* source = zip_source_function_create(callback, owned.get(), error);
    // No source means no ZIP_SOURCE_FREE, so the base is released here and `owned` deletes the
    // state.
    if (source == nullptr) {
        zip_source_free(owned->view.base);
        zip_error_fini(&owned->error);
        return nullptr;
    }
    state = &owned->view;
    // From here the source owns its state and frees it on ZIP_SOURCE_FREE.
    (void)owned.release();
    return source;
}

}  // namespace velmora
