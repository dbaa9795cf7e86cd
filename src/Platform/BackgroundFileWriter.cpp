/*
 * Runs file writes and removals one at a time on a worker thread. Callers add to a queue holding
 * at most one entry per path; the worker moves the front entry into writing_, does the disk work
 * without the lock, then runs the callbacks. The mutex guards the queue, writing_ and telling_,
 * and one condition variable signals both new work and idleness.
 */
#include "Platform/BackgroundFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <iterator>
#include <unistd.h>

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

namespace vantorel {

namespace {

std::atomic<BackgroundFileWriter*> processWriter{nullptr};

}  // namespace

// The worker may enter run at once, so worker_ has to be initialised after the members run uses.
BackgroundFileWriter::BackgroundFileWriter(Write write, Remove remove)
    : write_(std::move(write)),
      remove_(remove ? std::move(remove) : Remove(removeNow)),
      worker_([this](std::stop_token stop) { run(stop); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    waitUntilIdle();
    worker_.request_stop();
    changed_.notify_all();
}

void BackgroundFileWriter::write(std::filesystem::path file, std::string contents, Done done) {
    hand(std::move(file), std::move(contents), std::move(done));
}

void BackgroundFileWriter::remove(std::filesystem::path file, Done done) {
    hand(std::move(file), std::nullopt, std::move(done));
}

// No contents means removal. A newer request replaces the waiting one in its place: A "1", B, A
// "2" writes A once, with "2", before B. Callbacks add up, and each hears the result of that
// single operation.
void BackgroundFileWriter::hand(std::filesystem::path file, std::optional<std::string> contents, Done done) {
    {
        std::lock_guard lock(mutex_);
        auto queued = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const Pending& pending) { return pending.file == file; });
        if (queued == pending_.end()) {
            pending_.push_back(Pending{std::move(file), {}, {}});
            queued = std::prev(pending_.end());
        }
        queued->contents = std::move(contents);
        if (done) queued->done.push_back(std::move(done));
    }
    changed_.notify_all();
}

// None can mean a waiting removal or nothing waiting; pending tells the two apart.
std::optional<std::string> BackgroundFileWriter::pendingContents(const std::filesystem::path& file) const {
    auto found = pending(file);
    return found ? std::move(found->contents) : std::nullopt;
}

std::optional<BackgroundFileWriter::PendingFile> BackgroundFileWriter::pending(
    const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    // The newest first: a queued write comes after the one being written.
    auto queued =
        std::find_if(pending_.begin(), pending_.end(), [&](const Pending& pending) { return pending.file == file; });
    if (queued != pending_.end()) return PendingFile{queued->contents};
    if (writing_ && writing_->file == file) return PendingFile{writing_->contents};
    return std::nullopt;
}

bool BackgroundFileWriter::removeNow(const std::filesystem::path& file) {
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
    return ::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

// Must not be called from a callback: telling_ stays true until the callbacks return, so the wait
// would never end.
void BackgroundFileWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty() && !writing_ && !telling_; });
}

void BackgroundFileWriter::enableForThisProcess() {
    if (processWriter.load()) return;
    // Never destroyed: settings may still be written while the process's
    // other statics go away.
    static auto* const made = new BackgroundFileWriter(AtomicFile::write);
    processWriter.store(made);
    std::atexit([] { made->waitUntilIdle(); });
}

BackgroundFileWriter* BackgroundFileWriter::shared() {
    return processWriter.load();
}

void BackgroundFileWriter::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [this] { return !pending_.empty(); });
        // A stop request alone does not end the loop; entries still queued are handled first.
        if (pending_.empty()) return;  // stopped with nothing left
        // Keeping the entry in writing_ lets pending answer for it while the lock is released.
        // Only this thread changes writing_, so the reference below stays valid.
        writing_ = std::move(pending_.front());
        pending_.pop_front();
        const auto& current = *writing_;
        lock.unlock();
        const bool written = current.contents ? write_(current.file, *current.contents) : remove_(current.file);
        if (!written) logf("files", "could not {} {}", current.contents ? "write" : "remove", current.file.string());
        lock.lock();
        // Callers told of the outcome read the disk, not what was pending.
        const auto done = std::move(writing_->done);
        writing_.reset();
        telling_ = true;
        // Callbacks run unlocked so that they can queue further work.
        lock.unlock();
        for (const auto& tell : done) tell(written);
        lock.lock();
        telling_ = false;
        changed_.notify_all();
    }
}

}  // namespace vantorel
