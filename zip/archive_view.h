#pragma once

#include <cstdint>
#include <vector>

#include "zip/archive_bytes.h"

struct zip_source;
struct zip_error;

namespace velmora {

// What libzip reads of an archive: the bytes of `base` from `start` on, so
// that a ZIP with data in front reads as one that begins there. While `held`
// is set, reads inside one of its pieces come from memory: libzip then finds
// the end and the directory that the layout check read, and reads no byte of
// them from the file again.
struct ArchiveView {
    zip_source* base = nullptr;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::vector<HeldBytes> held;
};

// A source over `view`, which owns `view.base` from here on, also when it
// cannot be made (null, with `error` set). `state` is set to the view that
// the source reads, so that its held pieces can be let go once the archive
// is open; it lives as long as the source.
zip_source* archiveViewSource(ArchiveView view, ArchiveView*& state, zip_error* error);

}  // namespace velmora
