#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "Services/LastScan/LastScanSnapshot.h"
#include "Utilities/TestHost.h"

namespace vantorel {

// Owns "last-scan.json". Every read and write of the file runs on one worker
// thread of its own, in the order the work was handed over, so a forget
// handed over after a save sees that save and no two changes interleave.
// `save` and `forget` return at once from any thread; `load` and `flush`
// wait for their own job and so for every job before it. No job ever waits
// for the caller's thread.
//
// A stored file is used only when its version is 1 and its build is this
// store's: `load` deletes a decodable file of another version or build (an
// update discards the saved findings). Each save replaces only the sections
// it names. Rows in places that need Full Disk Access never reach the file.
// A file that exists but cannot be read is renamed aside
// ("last-scan.json.unreadable-<date>") before a save replaces it, so a
// damaged file costs only itself. Nothing is reported: every failure ends
// its job quietly, and a failed write leaves the old file.
class LastScanStore {
public:
    // Writes the whole file atomically; false when it could not.
    using Writer = std::function<bool(const std::filesystem::path&, std::string_view)>;

    LastScanStore(std::filesystem::path fileURL, std::string appBuild, std::filesystem::path home, Writer writer = {});
    // Runs the jobs already handed over, then stops the worker.
    ~LastScanStore();
    LastScanStore(const LastScanStore&) = delete;
    LastScanStore& operator=(const LastScanStore&) = delete;

    // "last-scan.json" in the application's support folder.
    static std::filesystem::path defaultFileURL();
    // The application's store: none under a test host, otherwise one on
    // the default file with this build's stamp and the user's home.
    static std::shared_ptr<LastScanStore> makeDefault(const TestHost::Environment& environment);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    const std::string& appBuild() const { return appBuild_; }
    const std::filesystem::path& home() const { return home_; }

    // The stored snapshot when the file reads, decodes and matches.
    std::optional<LastScanSnapshot> load();
    // Merges the named sections of the snapshot into the file: each named
    // section takes the snapshot's place, present or absent; others keep
    // what the file had. An empty set does nothing.
    void save(const std::set<LastScanSection>& sections, LastScanSnapshot snapshot);
    // The same with the snapshot made on the queue when the save's turn
    // comes, so the caller does not wait for the records of a large scan.
    // `make` runs on the queue's thread: it must own everything it reads.
    void save(const std::set<LastScanSection>& sections, std::function<LastScanSnapshot()> make);
    // Removes every row whose URL's path is exactly one of these (no
    // standardisation, no prefix match). An empty set does nothing.
    void forget(std::set<std::string> paths);
    // Returns when every job handed over before it has run.
    void flush();

private:
    void enqueue(std::function<void()> job);
    void run(std::stop_token stop);
    std::optional<LastScanSnapshot> read(bool* damaged = nullptr) const;
    bool matches(const LastScanSnapshot& snapshot) const;
    LastScanSnapshot emptySnapshot() const;
    LastScanSnapshot current();
    void merge(const std::set<LastScanSection>& sections, LastScanSnapshot snapshot);
    void write(const LastScanSnapshot& snapshot);

    const std::filesystem::path fileURL_;
    const std::string appBuild_;
    const std::filesystem::path home_;
    const Writer writer_;

    std::mutex lock_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    std::jthread worker_;
};

}  // namespace vantorel
