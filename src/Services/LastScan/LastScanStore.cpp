/*
 * Keeps the saved scan file current through a queue of jobs that one worker thread runs in order.
 * Public calls only queue closures; the worker alone reads, merges and writes, so the lock guards
 * just the queue and the file needs none. A save reads the stored file, swaps in the named
 * sections and writes the whole result back. Calls that need an answer wait on a promise their job
 * fulfils.
 */
#include "Services/LastScan/LastScanStore.h"

#include <future>

#include "Platform/AtomicFile.h"
#include "Platform/PlatformRoots.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

// The worker is the last member, so the lock, the condition and the queue exist before its thread
// first uses them. An empty `writer` falls back to the atomic file write.
LastScanStore::LastScanStore(std::filesystem::path fileURL, std::string appBuild, std::filesystem::path home,
                             Writer writer)
    : fileURL_(std::move(fileURL)),
      appBuild_(std::move(appBuild)),
      home_(std::move(home)),
      writer_(writer ? std::move(writer) : Writer(AtomicFile::write)),
      worker_([this](std::stop_token stop) { run(stop); }) {}

LastScanStore::~LastScanStore() {
    // The stop request wakes an idle worker; the join then lasts until the queue is drained,
    // pending writes included.
    worker_.request_stop();
    worker_.join();
}

std::filesystem::path LastScanStore::defaultFileURL() {
    return AppSupportFolder::url() / "last-scan.json";
}

std::shared_ptr<LastScanStore> LastScanStore::makeDefault(const TestHost::Environment& environment) {
    if (TestHost::isActive(environment)) return nullptr;
    return std::make_shared<LastScanStore>(defaultFileURL(), LastScanSnapshot::currentAppBuild(),
                                           PlatformRoots::current().home);
}

// ---- The queue ------------------------------------------------------------------

void LastScanStore::enqueue(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker does not run straight into it.
    wake_.notify_one();
}

void LastScanStore::run(std::stop_token stop) {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            // Returns when a job is queued or a stop is requested; after a stop it no longer
            // blocks.
            wake_.wait(guard, stop, [&] { return !jobs_.empty(); });
            // Stopping still runs what was handed over, so no save is lost.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so other threads can queue work during a slow write. A job must
        // not throw: an exception leaving the thread ends the process.
        job();
    }
}

std::optional<LastScanSnapshot> LastScanStore::load() {
    std::promise<std::optional<LastScanSnapshot>> result;
    auto future = result.get_future();
    // The job may borrow `result` because `load` stays in `get()` until the value is set. Calling
    // `load` from within a job would make the worker wait for itself.
    enqueue([this, &result] {
        auto snapshot = read();
        // Only a file that decodes is deleted here; an unreadable one stays until a save moves it
        // aside.
        if (snapshot && !matches(*snapshot)) {
            std::error_code ignored;
            std::filesystem::remove(fileURL_, ignored);
            snapshot.reset();
        }
        result.set_value(std::move(snapshot));
    });
    return future.get();
}

void LastScanStore::save(const std::set<LastScanSection>& sections, LastScanSnapshot snapshot) {
    if (sections.empty()) return;
    enqueue([this, sections, snapshot = std::move(snapshot)]() mutable { merge(sections, std::move(snapshot)); });
}

void LastScanStore::save(const std::set<LastScanSection>& sections, std::function<LastScanSnapshot()> make) {
    if (sections.empty()) return;
    enqueue([this, sections, make = std::move(make)] { merge(sections, make()); });
}

void LastScanStore::merge(const std::set<LastScanSection>& sections, LastScanSnapshot snapshot) {
    const ProtectedLocations::ReadabilityCheck check(ScanAccess::limited, home_);
    // Filters the incoming rows only; sections kept from the file are not tested again.
    snapshot.removeRows([&](const std::string& url) { return !LastScanSnapshot::isWritable(url, check); });
    // Read when the job runs, so earlier saves are included. Version and build come from this
    // base, not from the incoming snapshot.
    auto base = current();
    for (auto section : sections) base.replaceSection(section, snapshot);
    write(base);
}

void LastScanStore::forget(std::set<std::string> paths) {
    if (paths.empty()) return;
    enqueue([this, paths = std::move(paths)] {
        // Uses `read`, not `current`, so forgetting neither moves a damaged file aside nor creates
        // a missing one.
        auto snapshot = read();
        if (!snapshot || snapshot->appBuild != appBuild_) return;
        const auto before = *snapshot;
        // A row at "/a/b/" is looked up as "/a/b", while "/" is looked up unchanged.
        snapshot->removeRows([&](const std::string& text) {
            // A folder URL may end in "/", which its path text does not carry.
            if (text.size() > 1 && text.back() == '/') return paths.contains(text.substr(0, text.size() - 1));
            return paths.contains(text);
        });
        // Skips the write when no row matched.
        if (*snapshot != before) write(*snapshot);
    });
}

void LastScanStore::flush() {
    std::promise<void> done;
    auto future = done.get_future();
    enqueue([&done] { done.set_value(); });
    future.wait();
}

// ---- The file -------------------------------------------------------------------

std::optional<LastScanSnapshot> LastScanStore::read(bool* damaged) const {
    bool existed = false;
    auto snapshot = decodeLastScanFile(fileURL_, &existed);
    // Tells an unreadable file from a missing one, which is not damage.
    if (damaged) *damaged = existed && !snapshot;
    return snapshot;
}

bool LastScanStore::matches(const LastScanSnapshot& snapshot) const {
    return snapshot.version == LastScanSnapshot::currentVersion && snapshot.appBuild == appBuild_;
}

LastScanSnapshot LastScanStore::emptySnapshot() const {
    LastScanSnapshot snapshot;
    snapshot.appBuild = appBuild_;
    return snapshot;
}

LastScanSnapshot LastScanStore::current() {
    bool damaged = false;
    auto snapshot = read(&damaged);
    // What cannot be read now may still be worth something to the user:
    // it goes aside instead of being overwritten by the next write.
    if (damaged) AtomicFile::keepAside(fileURL_);
    // A file of another version or build is not kept aside: the save starts from an empty snapshot
    // and overwrites it.
    if (snapshot && matches(*snapshot)) return std::move(*snapshot);
    return emptySnapshot();
}

void LastScanStore::write(const LastScanSnapshot& snapshot) {
    const auto data = encodeLastScan(snapshot);
    // A date that is not finite yields no data, and the stored file stays as it was.
    if (!data) return;
    std::error_code ignored;
    std::filesystem::create_directories(fileURL_.parent_path(), ignored);
    writer_(fileURL_, *data);
}

}  // namespace vantorel
