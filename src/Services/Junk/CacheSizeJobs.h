#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "Models/ScanAccess.h"
#include "Services/Junk/CacheScanner.h"
#include "Utilities/FolderSizing.h"

namespace vantorel {

// The size phase of one junk scan: every announced location is measured in
// chunks (one folder per run up to 64 locations, about twelve runs
// up to 756, runs of 64 beyond), at most four chunks of the scan at once,
// and its size sent once every finding has been announced.
//
// Chunks are cut in announcement order. As soon as a scan has announced so
// many locations that every chunk will hold 64 whatever comes next, full
// chunks start measuring while the scan still walks: the runs are the same
// as after the walk, the walk of a large home no longer waits for them, and
// their sizes are held back until `run`, so no size precedes a finding.
class CacheSizeJobs {
public:
    using Sink = EventStream<CacheScanEvent>::Sink;

    CacheSizeJobs(ScanAccess access, std::filesystem::path home, std::stop_token stop);
    // Waits for the chunks already started: a run measures its folders to the
    // end, but no new one starts once the scan is cancelled.
    ~CacheSizeJobs();
    CacheSizeJobs(const CacheSizeJobs&) = delete;
    CacheSizeJobs& operator=(const CacheSizeJobs&) = delete;

    // One announced location. A location that is not readable under the
    // scan's access is never measured and gets no size.
    void add(const CacheScanner::SizeJob& job);

    // Measures what is left and sends one size per measured location, chunk
    // by chunk in completion order; returns early, sending nothing more, once
    // the scan is cancelled.
    void run(Sink& sink);

private:
    struct Result {
        std::size_t chunk = 0;
        std::optional<FolderSizing::Sizes> sizes;  // none: the child saw the scan cancelled
    };

    // Whether every chunk holds the most a chunk may, whatever the final count.
    bool chunkSizeIsSettled() const;
    void startChunksWhileRoom();
    std::optional<FolderSizing::Sizes> measure(const std::vector<CacheScanner::SizeJob>& jobs) const;
    // The next finished chunk; none once the scan is cancelled.
    std::optional<Result> take();

    ScanAccess access_;
    std::filesystem::path home_;
    std::stop_token stop_;
    std::vector<CacheScanner::SizeJob> readable_;  // in announcement order
    std::size_t cut_ = 0;                          // readable_ before this index lies in chunks_
    std::vector<std::vector<CacheScanner::SizeJob>> chunks_;
    std::size_t started_ = 0;  // chunks_ before this index have started
    std::size_t taken_ = 0;    // results handled by `run`

    std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<Result> results_;
    std::size_t finished_ = 0;
    std::vector<std::jthread> children_;
};

}  // namespace vantorel
