// Shared by both backends: removing a tree, walked without recursion, so that
// a tree of any depth (long paths allow thousands of levels) costs no stack.
// Whatever can go goes; the first failure met is the one reported.

#include <functional>
#include <vector>

#include "base/path.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

using backend::RemovalKind;

// One directory being emptied: its entries, the next to go, and how long the
// walk's path is while it stands in this directory.
struct Level {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
    std::size_t pathLength = 0;
};

class TreeRemoval {
  public:
    TreeRemoval(std::string root, const std::function<void()>& beforeEach)
        : path_(std::move(root)), beforeEach_(beforeEach) {}

    Status run() {
        if (!enter()) {
            return first_;
        }
        while (!levels_.empty()) {
            step();
        }
        return first_;
    }

  private:
    void note(const Status& status) {
        if (!status.ok() && first_.ok()) {
            first_ = status;
        }
    }

    // Lists the directory at the walk's path; one that cannot be listed is
    // left standing, its failure noted.
    bool enter() {
        backend::makeRemovable(path_);
        Result<std::vector<DirEntry>> entries = listDir(path_);
        if (!entries) {
            note(entries.error());
            return false;
        }
        levels_.push_back(Level{std::move(*entries), 0, path_.size()});
        return true;
    }

    void step() {
        Level& top = levels_.back();
        path_.resize(top.pathLength);
        if (top.next == top.entries.size()) {
            note(backend::removeEntry(path_, RemovalKind::directory));
            levels_.pop_back();
            return;
        }
        if (beforeEach_) {
            beforeEach_();
        }
        path_ += nativePathStyle().separator;
        path_ += top.entries[top.next++].name;
        Result<RemovalKind> kind = backend::removalKind(path_);
        if (!kind) {
            note(kind.error());
        } else if (*kind == RemovalKind::directory) {
            (void)enter();
        } else if (*kind != RemovalKind::absent) {
            note(backend::removeEntry(path_, *kind));
        }
    }

    std::string path_;
    const std::function<void()>& beforeEach_;
    std::vector<Level> levels_;
    Status first_;
};

}  // namespace

Status removeAll(const std::string& path) {
    return removeAll(path, {});
}

Status removeAll(const std::string& path, const std::function<void()>& beforeEach) {
    // One step, whoever calls it: a tree of held files waits 30 s at most.
    HoldBudget step;
    Result<RemovalKind> kind = backend::removalKind(path);
    if (!kind) {
        return kind.error();
    }
    if (*kind == RemovalKind::absent) {
        return {};
    }
    if (*kind != RemovalKind::directory) {
        return backend::removeEntry(path, *kind);
    }
    return TreeRemoval(path, beforeEach).run();
}

}  // namespace velmora::platform
