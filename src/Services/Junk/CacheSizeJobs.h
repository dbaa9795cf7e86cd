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
#include "Services/Verdicts/ScanExclusions.h"
#include "Utilities/FolderSizing.h"

namespace vantorel {

// The size phase of one junk scan: every announced location is measured,
// at most four runs of the scan at once, and its size sent once every
// finding has been announced.
//
// Measuring starts with the first finding. While the scan still walks, a
// measuring thread with nothing to do takes every location announced and not
// taken yet, at most 64, as its next run: the first findings are measured
// alone at once, later ones in larger runs while the threads are busy. What
// is left when the walk ends is cut as a whole list is
// (FolderSizing::Split::adaptive: one folder per run up to 64 locations,
// about twelve runs beyond, at most 64 each). Sizes are held back until
// `run`, so no size precedes a finding.
//
// Four measuring threads per scan take the runs in order, each one at a
// time, and finish each location's size event themselves (what the user
// excluded inside it, whether it holds anything, its date), so the scan's
// own thread only announces and sends.
class CacheSizeJobs {
public:
    using Sink = EventStream<CacheScanEvent>::Sink;

    CacheSizeJobs(ScanAccess access, std::filesystem::path home, std::stop_token stop);
    // Waits for the chunks already started: a run measures its folders to the
    // end, but no new one starts once the scan is cancelled.
    ~CacheSizeJobs();
    CacheSizeJobs(const CacheSizeJobs&) = delete;
    CacheSizeJobs& operator=(const CacheSizeJobs&) = delete;

    // Announced locations, in order. A location that is not readable under
    // the scan's access is never measured and gets no size.
    void add(std::vector<CacheScanner::SizeJob> jobs);

    // Measures what is left and sends one size per measured location, chunk
    // by chunk in completion order; returns early, sending nothing more, once
    // the scan is cancelled.
    void run(Sink& sink);

private:
    using Chunk = std::vector<CacheScanner::SizeJob>;
    // One chunk's sizes, ready to send; none when the scan was cancelled
    // while it was measured.
    using Result = std::optional<std::vector<CacheScanEvents::SizeResolved>>;

    // Starts a measuring thread while fewer than four run; on the scan's thread.
    void startMeasurer();
    // A measuring thread: takes chunks until none will come or the scan is
    // cancelled.
    void measureChunks();
    Result measure(const Chunk& jobs) const;
    // The next finished chunk; none once the scan is cancelled.
    std::optional<Result> take();

    ScanAccess access_;
    std::filesystem::path home_;
    std::stop_token stop_;
    // What the user excluded inside a finding stays when it is cleaned, so
    // it is not counted in the finding's size; read once, as the scan starts.
    const ScanExclusions exclusions_;
    std::size_t taken_ = 0;  // results handled by `run`

    std::mutex lock_;
    std::condition_variable_any chunkWaiting_;
    std::condition_variable_any resultReady_;
    std::deque<CacheScanner::SizeJob> announced_;  // readable, in announcement order, in no chunk yet
    std::deque<Chunk> waiting_;                    // cut when the walk ended, in order, not started yet
    std::size_t chunkCount_ = 0;                   // chunks made so far
    bool closed_ = false;                          // no chunk will be made any more
    std::deque<Result> results_;
    std::vector<std::jthread> measurers_;
};

}  // namespace vantorel
