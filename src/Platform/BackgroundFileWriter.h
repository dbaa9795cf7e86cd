#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantorel {

// Writes whole files on a thread of its own, in the order they were handed
// over. Replacing a file and flushing it to disk can take seconds on a busy
// machine, and the window must not wait for that. A file handed over again
// before its turn is written once, with its newest contents; until it is
// written, `pendingContents` answers what it will hold. A removal takes its
// turn among the writes of its file, so a file written and then removed is
// gone at the end, whatever the disk's speed.
class BackgroundFileWriter {
public:
    // Replaces `file` with `contents`; false when that failed.
    using Write = std::function<bool(const std::filesystem::path& file, std::string_view contents)>;
    // Removes `file`; false when it is still there afterwards.
    using Remove = std::function<bool(const std::filesystem::path& file)>;
    // Told, on the writer's thread, whether the file now holds what was
    // handed over (or what replaced it before its turn). By then the file
    // is no longer pending: a read from `done` on sees the disk.
    using Done = std::function<void(bool written)>;

    // What a file will hold once its turn comes; no contents: removed.
    struct PendingFile {
        std::optional<std::string> contents;
    };

    explicit BackgroundFileWriter(Write write, Remove remove = removeNow);
    // Writes what is still pending before it goes.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    void write(std::filesystem::path file, std::string contents, Done done = {});
    void remove(std::filesystem::path file, Done done = {});
    // The contents a pending write will give the file; none when no write
    // of it is pending (or its removal is).
    std::optional<std::string> pendingContents(const std::filesystem::path& file) const;
    // What is pending for the file, removal included; none when nothing is.
    std::optional<PendingFile> pending(const std::filesystem::path& file) const;
    // Returns once everything handed over so far is written.
    void waitUntilIdle();

    // The process's own writer, which lives as long as the process and
    // writes what is pending as the process ends. Only a process that ends
    // through its event loop, whatever signal asks it to, turns it on: one
    // killed outright would lose what was pending. Until then, writes happen
    // on the caller's thread.
    static void enableForThisProcess();
    static BackgroundFileWriter* shared();

    // Unlinks the file; one that is already missing counts as removed.
    static bool removeNow(const std::filesystem::path& file);

private:
    struct Pending {
        std::filesystem::path file;
        std::optional<std::string> contents;
        std::vector<Done> done;
    };
    void hand(std::filesystem::path file, std::optional<std::string> contents, Done done);
    void run(std::stop_token stop);

    Write write_;
    Remove remove_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Pending> pending_;
    std::optional<Pending> writing_;
    // Set while a finished write's callers are told.
    bool telling_ = false;
    std::jthread worker_;
};

}  // namespace vantorel
