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
// written, `pendingContents` answers what it will hold.
class BackgroundFileWriter {
public:
    // Replaces `file` with `contents`; false when that failed.
    using Write = std::function<bool(const std::filesystem::path& file, std::string_view contents)>;
    // Told, on the writer's thread, whether the file now holds what was
    // handed over (or what replaced it before its turn).
    using Done = std::function<void(bool written)>;

    explicit BackgroundFileWriter(Write write);
    // Writes what is still pending before it goes.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    void write(std::filesystem::path file, std::string contents, Done done = {});
    std::optional<std::string> pendingContents(const std::filesystem::path& file) const;
    // Returns once everything handed over so far is written.
    void waitUntilIdle();

    // The process's own writer, which lives as long as the process and
    // writes what is pending as the process ends. Only a process that ends
    // through its event loop, whatever signal asks it to, turns it on: one
    // killed outright would lose what was pending. Until then, writes happen
    // on the caller's thread.
    static void enableForThisProcess();
    static BackgroundFileWriter* shared();

private:
    struct Pending {
        std::filesystem::path file;
        std::string contents;
        std::vector<Done> done;
    };
    void run(std::stop_token stop);

    Write write_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Pending> pending_;
    std::optional<Pending> writing_;
    std::jthread worker_;
};

}  // namespace vantorel
