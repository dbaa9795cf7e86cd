#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace vantorel {

// Flushes files to disk on a thread of its own, in the order they were
// handed over. A file written in place is already what every reader sees;
// waiting for the disk to take it is what can last a second on a busy
// machine, and the window must not wait for that.
class DeferredSync {
public:
    using Sync = std::function<void(const std::filesystem::path&)>;

    explicit DeferredSync(Sync sync = syncToDisk);
    // Flushes what is still pending before it goes.
    ~DeferredSync();
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

    // A file handed over again before its turn is flushed once.
    void schedule(std::filesystem::path file);
    // Returns once every file handed over so far has been flushed.
    void waitUntilIdle();

    // The one the application's settings and records use; it lives as long
    // as the process.
    static DeferredSync& shared();
    // The file's data, then the folder that names it.
    static void syncToDisk(const std::filesystem::path& file);

private:
    void run(std::stop_token stop);

    Sync sync_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::filesystem::path> pending_;
    bool syncing_ = false;
    std::jthread worker_;
};

}  // namespace vantorel
