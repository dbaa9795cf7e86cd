#include "Services/Junk/CacheSizeJobs.h"

#include <algorithm>

#include "Services/Junk/ExcludedContents.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using SizeJob = CacheScanner::SizeJob;

// Chunks of one scan measured at once; each run also waits for one of the
// process-wide measuring permits, so several scans together stay within those.
constexpr std::size_t maxChunksInFlight = 4;

// Above this a folder surely holds something, so the folder is not opened.
constexpr int64_t cacheFolderOwnBlocksCeiling = 64 * 1024;

// A folder that holds nothing but itself (what a cleanup that moved its
// contents leaves) is no finding, whatever its own blocks weigh.
bool cacheFolderHoldsNothing(const std::string& path, int64_t sizeBytes) {
    if (sizeBytes > cacheFolderOwnBlocksCeiling) return false;
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::directory || error) return false;
    const fs::directory_iterator entries(path, error);
    return !error && entries == fs::directory_iterator();
}

}  // namespace

CacheSizeJobs::CacheSizeJobs(ScanAccess access, fs::path home, std::stop_token stop)
    : access_(access),
      home_(std::move(home)),
      stop_(std::move(stop)),
      exclusions_{ExcludedPathsStore::allExcludedPaths()} {}

CacheSizeJobs::~CacheSizeJobs() {
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        announced_.clear();
        waiting_.clear();
    }
    chunkWaiting_.notify_all();
    measurers_.clear();
}

void CacheSizeJobs::add(std::vector<SizeJob> jobs) {
    // Under full access every location is readable, without asking.
    if (access_ != ScanAccess::full)
        std::erase_if(jobs,
                      [&](const SizeJob& job) { return !ProtectedLocations::isReadable(job.path, access_, home_); });
    if (jobs.empty()) return;
    {
        std::lock_guard guard(lock_);
        for (auto& job : jobs) announced_.push_back(std::move(job));
    }
    chunkWaiting_.notify_one();
    startMeasurer();
}

void CacheSizeJobs::startMeasurer() {
    // A measuring thread only measures; every event is sent by the scan's own
    // thread, so the stream keeps one producer.
    if (measurers_.size() < maxChunksInFlight && !stop_.stop_requested())
        measurers_.emplace_back([this] { measureChunks(); });
}

void CacheSizeJobs::measureChunks() {
    std::unique_lock guard(lock_);
    for (;;) {
        chunkWaiting_.wait(guard, stop_, [&] { return !waiting_.empty() || !announced_.empty() || closed_; });
        // Once the scan is cancelled no further chunk starts.
        if (stop_.stop_requested()) return;
        Chunk chunk;
        if (!waiting_.empty()) {
            chunk = std::move(waiting_.front());
            waiting_.pop_front();
        } else if (!announced_.empty()) {
            const auto end = announced_.begin() +
                             static_cast<std::ptrdiff_t>(std::min(announced_.size(), FolderSizing::maxChunkSize));
            chunk.assign(announced_.begin(), end);
            announced_.erase(announced_.begin(), end);
            ++chunkCount_;
        } else {
            return;
        }
        guard.unlock();
        Result result = measure(chunk);
        guard.lock();
        results_.push_back(std::move(result));
        resultReady_.notify_all();
    }
}

CacheSizeJobs::Result CacheSizeJobs::measure(const Chunk& jobs) const {
    if (stop_.stop_requested()) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(jobs.size());
    for (const auto& job : jobs) paths.push_back(job.path);
    // The walk reads each location's own status first: its date comes from
    // there, not from a status call of its own per location.
    const auto sizes = FolderSizing::datedSizesForStandardizedChunk(paths, stop_);
    std::vector<CacheScanEvents::SizeResolved> events;
    events.reserve(jobs.size());
    for (const auto& job : jobs) {
        if (stop_.stop_requested()) return std::nullopt;
        // Announced locations are standardized already (see `add`).
        std::string path = job.path;
        const auto found = sizes.find(path);
        const bool wasMeasured = found != sizes.end();
        const int64_t raw = wasMeasured ? found->second.bytes : 0;
        // Nearly every scan excludes nothing: the path is then not parsed
        // only to learn that nothing inside it is taken off.
        const int64_t measured = exclusions_.keys.empty()
                                     ? std::max<int64_t>(0, raw)
                                     : ExcludedContents::sizeWithoutExcluded(path, raw, exclusions_);
        const int64_t sizeBytes = cacheFolderHoldsNothing(job.path, measured) ? 0 : measured;
        const Date modified = wasMeasured ? found->second.modified : FolderSizing::contentModificationDate(job.path);
        events.push_back({std::move(path), sizeBytes, modified});
    }
    return events;
}

std::optional<CacheSizeJobs::Result> CacheSizeJobs::take() {
    std::unique_lock guard(lock_);
    if (!resultReady_.wait(guard, stop_, [&] { return !results_.empty(); })) return std::nullopt;
    auto result = std::move(results_.front());
    results_.pop_front();
    return result;
}

void CacheSizeJobs::run(Sink& sink) {
    std::size_t chunkCount = 0;
    std::size_t cut = 0;
    {
        std::lock_guard guard(lock_);
        std::vector<SizeJob> rest(std::make_move_iterator(announced_.begin()),
                                  std::make_move_iterator(announced_.end()));
        announced_.clear();
        for (auto& chunk : FolderSizing::chunks(std::move(rest), FolderSizing::Split::adaptive)) {
            waiting_.push_back(std::move(chunk));
            ++cut;
        }
        chunkCount_ += cut;
        chunkCount = chunkCount_;
        closed_ = true;
    }
    chunkWaiting_.notify_all();
    for (std::size_t chunk = 0; chunk < cut; ++chunk) startMeasurer();

    while (taken_ < chunkCount) {
        auto result = take();
        if (!result || !*result) return;
        ++taken_;
        // A run's sizes go together: the reader wakes once for them.
        std::vector<CacheScanEvent> events;
        events.reserve((*result)->size());
        for (auto& size : **result) events.emplace_back(std::move(size));
        if (!sink.sendAll(std::move(events))) return;
    }
}

}  // namespace vantorel
