/*
 * Queues paths under one mutex for a worker that flushes them one at a time. One condition
 * variable serves both directions: it wakes the worker for new files and waiters once a flush
 * ends.
 */
#include "Platform/DeferredSync.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace vantorel {

namespace {

void syncDescriptorOf(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

DeferredSync::DeferredSync(Sync sync) : sync_(std::move(sync)), worker_([this](std::stop_token stop) { run(stop); }) {}

DeferredSync::~DeferredSync() {
    // Drains the queue before the stop; the worker, declared last, is then joined before the
    // members it uses go.
    waitUntilIdle();
    worker_.request_stop();
    changed_.notify_all();
}

void DeferredSync::schedule(std::filesystem::path file) {
    {
        std::lock_guard lock(mutex_);
        // A file being flushed has already left the queue, so scheduling it again then queues
        // another flush.
        if (std::find(pending_.begin(), pending_.end(), file) != pending_.end()) return;
        pending_.push_back(std::move(file));
    }
    changed_.notify_all();
}

void DeferredSync::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty() && !syncing_; });
}

DeferredSync& DeferredSync::shared() {
    // Never destroyed: settings may still be written while the process's
    // other statics go away. What is pending is flushed as the process ends.
    static DeferredSync* const instance = [] {
        auto* made = new DeferredSync;
        std::atexit([] { shared().waitUntilIdle(); });
        return made;
    }();
    return *instance;
}

void DeferredSync::syncToDisk(const std::filesystem::path& file) {
    syncDescriptorOf(file, O_RDONLY);
    // A bare name such as "settings" has no parent path; its folder is the current one.
    syncDescriptorOf(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path(),
                     O_RDONLY | O_DIRECTORY);
}

void DeferredSync::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        // A stop also ends this wait, but files still queued are flushed before the loop returns.
        changed_.wait(lock, stop, [this] { return !pending_.empty(); });
        if (pending_.empty()) return;  // stopped with nothing left
        auto file = std::move(pending_.front());
        pending_.pop_front();
        // Set under the lock that covered the pop, so waitUntilIdle never takes a flush in
        // progress for idle.
        syncing_ = true;
        lock.unlock();
        sync_(file);
        lock.lock();
        syncing_ = false;
        changed_.notify_all();
    }
}

}  // namespace vantorel
