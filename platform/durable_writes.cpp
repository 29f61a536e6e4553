// Shared by both backends: bringing what a run wrote to the disk with several
// syncs under way at once, so that the system can serve them together.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/path.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// Syncs under way at once. Measured on ext4 with 2,000 new files: one at a
// time 8 s, eight at once 1 s, more than that no faster.
constexpr std::size_t kSyncers = 8;
// Files handed over and not yet synced, each holding its handle open: few
// enough to stay far below any limit on open files.
constexpr std::size_t kWaiting = 64;

// One file, or one directory, to bring to the disk.
struct SyncJob {
    std::optional<OutputFile> file;
    std::string directory;

    Status run() { return file ? file->sync() : syncDirectory(directory); }
};

}  // namespace

struct DurableWrites::Syncing {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SyncJob> jobs;
    std::size_t unfinished = 0;  // queued or being synced
    bool closing = false;
    Status firstFailure;
    std::vector<std::thread> syncers;

    Status hand(SyncJob job) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return unfinished < kWaiting; });
        if (!firstFailure.ok()) {
            return firstFailure;
        }
        startSyncer();
        if (syncers.empty()) {
            // No thread to be had: the caller's own will do, one at a time.
            lock.unlock();
            return job.run();
        }
        jobs.push_back(std::move(job));
        ++unfinished;
        changed.notify_all();
        return {};
    }

    // Called with the mutex held.
    void startSyncer() {
        if (syncers.size() >= kSyncers || syncers.size() > unfinished) {
            return;
        }
        try {
            syncers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads there are will do.
        }
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !jobs.empty() || closing; });
            if (jobs.empty()) {
                return;
            }
            SyncJob job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            Status synced = job.run();
            job.file.reset();
            lock.lock();
            if (!synced.ok() && firstFailure.ok()) {
                firstFailure = synced;
            }
            --unfinished;
            changed.notify_all();
        }
    }

    Status finish() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return unfinished == 0; });
        return firstFailure;
    }

    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        changed.notify_all();
        for (std::thread& syncer : syncers) {
            syncer.join();
        }
        syncers.clear();
    }
};

DurableWrites::DurableWrites(std::string root)
    : root_(std::move(root)), syncing_(std::make_unique<Syncing>()) {}

DurableWrites::~DurableWrites() {
    syncing_->stop();
}

Status DurableWrites::add(OutputFile file) {
    file.startSync();
    return syncing_->hand(SyncJob{std::move(file), {}});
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

// Directories only once every name in them is made: a sync of a directory
// does not cover a name made after it.
Status DurableWrites::sync() {
    if (Status files = syncing_->finish(); !files.ok()) {
        return files;
    }
    for (const std::string& dir : directories_) {
        if (Status handed = syncing_->hand(SyncJob{std::nullopt, dir}); !handed.ok()) {
            return handed;
        }
    }
    Status synced = syncing_->finish();
    syncing_->stop();
    return synced;
}

}  // namespace velmora::platform
