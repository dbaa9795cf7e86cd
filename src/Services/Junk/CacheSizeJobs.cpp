#include "Services/Junk/CacheSizeJobs.h"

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

// Beyond this many jobs the adaptive split gives every chunk the most a
// chunk may hold.
constexpr std::size_t settledChunkCount = (FolderSizing::maxChunkSize - 1) * FolderSizing::adaptiveChunkCount;

// Above this a folder surely holds something, so the folder is not opened.
constexpr int64_t cacheFolderOwnBlocksCeiling = 64 * 1024;

// A folder that holds nothing but itself (what a cleanup that moved its
// contents leaves) is no finding, whatever its own blocks weigh.
bool cacheFolderHoldsNothing(const fs::path& path, int64_t sizeBytes) {
    if (sizeBytes > cacheFolderOwnBlocksCeiling) return false;
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::directory || error) return false;
    const fs::directory_iterator entries(path, error);
    return !error && entries == fs::directory_iterator();
}

}  // namespace

CacheSizeJobs::CacheSizeJobs(ScanAccess access, fs::path home, std::stop_token stop)
    : access_(access), home_(std::move(home)), stop_(std::move(stop)) {}

CacheSizeJobs::~CacheSizeJobs() {
    children_.clear();
}

bool CacheSizeJobs::chunkSizeIsSettled() const {
    return readable_.size() > settledChunkCount;
}

void CacheSizeJobs::add(const SizeJob& job) {
    if (!ProtectedLocations::isReadable(job.path, access_, home_)) return;
    readable_.push_back(job);
    if (!chunkSizeIsSettled()) return;
    while (readable_.size() - cut_ >= FolderSizing::maxChunkSize) {
        const auto begin = readable_.begin() + static_cast<std::ptrdiff_t>(cut_);
        chunks_.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(FolderSizing::maxChunkSize));
        cut_ += FolderSizing::maxChunkSize;
    }
    startChunksWhileRoom();
}

void CacheSizeJobs::startChunksWhileRoom() {
    while (started_ < chunks_.size() && !stop_.stop_requested()) {
        {
            std::lock_guard guard(lock_);
            if (started_ - finished_ >= maxChunksInFlight) return;
        }
        const std::size_t chunk = started_++;
        // A child only measures, over its own copy of the chunk (the list of
        // chunks grows while it runs); every event is sent by the scan's own
        // thread, so the stream keeps one producer.
        children_.emplace_back([this, chunk, jobs = chunks_[chunk]] {
            Result result{chunk, measure(jobs)};
            {
                std::lock_guard guard(lock_);
                results_.push_back(std::move(result));
                ++finished_;
            }
            changed_.notify_all();
        });
    }
}

std::optional<FolderSizing::Sizes> CacheSizeJobs::measure(const std::vector<SizeJob>& jobs) const {
    if (stop_.stop_requested()) return std::nullopt;
    std::vector<fs::path> urls;
    urls.reserve(jobs.size());
    for (const auto& job : jobs) urls.push_back(job.path);
    auto sizes = FolderSizing::directorySizesForChunk(urls, stop_);
    if (stop_.stop_requested()) return std::nullopt;
    return sizes;
}

std::optional<CacheSizeJobs::Result> CacheSizeJobs::take() {
    std::unique_lock guard(lock_);
    if (!changed_.wait(guard, stop_, [&] { return !results_.empty(); })) return std::nullopt;
    auto result = std::move(results_.front());
    results_.pop_front();
    return result;
}

void CacheSizeJobs::run(Sink& sink) {
    if (readable_.empty()) return;
    const std::vector<SizeJob> rest(readable_.begin() + static_cast<std::ptrdiff_t>(cut_), readable_.end());
    const auto split = chunkSizeIsSettled() ? FolderSizing::Split::fixed : FolderSizing::Split::adaptive;
    for (auto& chunk : FolderSizing::chunks(rest, split)) chunks_.push_back(std::move(chunk));
    startChunksWhileRoom();
    // What the user excluded inside a finding stays when it is cleaned, so
    // it is not counted in the finding's size.
    const ScanExclusions exclusions{ExcludedPathsStore::allExcludedPaths()};

    while (taken_ < started_) {
        const auto result = take();
        if (!result) return;
        ++taken_;
        if (result->sizes) {
            for (const auto& job : chunks_[result->chunk]) {
                if (sink.isCancelled()) return;
                const auto path = standardizedPath(job.path);
                const auto found = result->sizes->find(path);
                const int64_t measured = ExcludedContents::sizeWithoutExcluded(
                    path, found == result->sizes->end() ? 0 : found->second, exclusions);
                const int64_t sizeBytes = cacheFolderHoldsNothing(job.path, measured) ? 0 : measured;
                sink.send(
                    CacheScanEvents::SizeResolved{path, sizeBytes, FolderSizing::contentModificationDate(job.path)});
            }
        }
        if (sink.isCancelled()) return;
        startChunksWhileRoom();
    }
}

}  // namespace vantorel
