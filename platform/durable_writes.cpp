// Shared by both backends: bringing what a run wrote to the disk in an order
// that keeps the disk busy, without waiting for each file in turn.

#include <cstddef>
#include <utility>

#include "base/path.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// Files whose writing is on its way while later ones are written; few
// enough to stay far below any limit on open files.
constexpr std::size_t kInFlight = 64;

}  // namespace

Status DurableWrites::add(OutputFile file) {
    file.startSync();
    unsynced_.push_back(std::move(file));
    if (unsynced_.size() <= kInFlight) {
        return {};
    }
    Status synced = unsynced_.front().sync();
    unsynced_.pop_front();
    return synced;
}

void DurableWrites::nameWritten(const std::string& path) {
    std::string dir = dirPath(path);
    while (dir.size() > root_.size()) {
        if (!directories_.insert(dir).second) {
            return;
        }
        dir = dirPath(dir);
    }
    directories_.insert(root_);
}

Status DurableWrites::sync() {
    for (; !unsynced_.empty(); unsynced_.pop_front()) {
        if (Status synced = unsynced_.front().sync(); !synced.ok()) {
            return synced;
        }
    }
    for (const std::string& dir : directories_) {
        if (Status synced = syncDirectory(dir); !synced.ok()) {
            return synced;
        }
    }
    return {};
}

}  // namespace velmora::platform
