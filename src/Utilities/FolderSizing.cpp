#include "Utilities/FolderSizing.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <fts.h>
#include <list>
#include <mutex>
#include <semaphore>
#include <string_view>
#include <sys/stat.h>
#include <thread>

#include "Platform/FileDate.h"
#include "Platform/AsciiCase.h"
#include "Utilities/FolderSizingWalk.h"
#include "Utilities/PackageNames.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::FolderSizing {
namespace {

using namespace std::chrono_literals;

constexpr auto limiterPollInterval = 100ms;

bool isPackageName(std::string_view name) {
    return PackageNames::isBundleName(name);
}

// One permit per run, shared by every caller in the process.
std::counting_semaphore<4>& runLimiter() {
    static std::counting_semaphore<4> limiter(4);
    return limiter;
}

thread_local const std::function<void()>* afterTakingPermitHook = nullptr;

void callAfterTakingPermit() {
    if (afterTakingPermitHook && *afterTakingPermitHook) (*afterTakingPermitHook)();
}

// Waits in short slices so that a cancelled caller stops waiting soon.
bool acquirePermit(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (runLimiter().try_acquire_for(limiterPollInterval)) return true;
    }
    return false;
}

// Each argument is measured whole, also one inside another argument of the
// same run, and keyed by its standardized path.
std::vector<std::string> standardizedPaths(const std::vector<std::filesystem::path>& urls) {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const auto& url : urls) paths.push_back(standardizedPath(url));
    return paths;
}

const Measurement* replacedMeasurement() {
    const auto* replaced = ReplacedMeasurement::current();
    return replaced && *replaced ? replaced : nullptr;
}

Sizes runChunk(const std::vector<std::filesystem::path>& urls, bool staysOnVolume) {
    const auto paths = standardizedPaths(urls);
    if (const auto* replaced = replacedMeasurement()) return (*replaced)(paths, staysOnVolume);
    return measureRun(paths, staysOnVolume);
}

// A measurement put in place by a test knows no dates: they are read here.
DatedSizes runDatedChunk(const std::vector<std::string>& paths) {
    const auto* replaced = replacedMeasurement();
    if (!replaced) return measureDatedRun(paths, false);
    DatedSizes dated;
    for (const auto& [path, bytes] : (*replaced)(paths, false))
        dated.emplace(path, DatedSize{bytes, contentModificationDate(path)});
    return dated;
}

// Runs `work` under one permit; empty when `stop` comes first.
template <typename Result, typename Work>
Result underPermit(const std::stop_token& stop, const Work& work) {
    if (!acquirePermit(stop)) return {};
    callAfterTakingPermit();
    Result result;
    if (!stop.stop_requested()) result = work();
    runLimiter().release();
    return result;
}

// The threads of one call's chunks; finished ones are joined as new ones
// start so a long list does not pile up threads.
class ChunkThreads {
public:
    template <typename Work>
    void start(Work work) {
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::jthread([work = std::move(work), done] {
                                work();
                                done->store(true);
                            }),
                            done});
    }
    void joinAll() { threads_.clear(); }

private:
    void reapFinished() {
        threads_.remove_if([](const Running& running) { return running.done->load(); });
    }
    struct Running {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Running> threads_;
};

}  // namespace

WalkedSize walkedSize(const std::filesystem::path& url, bool skipsPackages, const std::function<bool()>& isCancelled) {
    WalkedSize total;
    std::string root = url.string();
    char* roots[] = {root.data(), nullptr};
    // A link given as the folder is followed, as opening the folder would;
    // links below it are not.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (!walk) return total;
    while (FTSENT* entry = ::fts_read(walk)) {
        // The root is where the walk starts, not one of its items; a folder's
        // second visit on the way back up is no item either.
        if (entry->fts_level == FTS_ROOTLEVEL || entry->fts_info == FTS_DP) continue;
        if (isCancelled && isCancelled()) break;
        if (entry->fts_info == FTS_D && skipsPackages && isPackageName(entry->fts_name)) {
            ::fts_set(walk, entry, FTS_SKIP);
            continue;
        }
        if (entry->fts_info != FTS_F) continue;
        const struct stat& status = *entry->fts_statp;
        total.bytes += static_cast<std::int64_t>(status.st_blocks) * 512;
        total.lastUsed = std::max({total.lastUsed, fileDate(status.st_atim), fileDate(status.st_mtim)});
    }
    ::fts_close(walk);
    return total;
}

Sizes directorySizes(const std::vector<std::filesystem::path>& urls, Split split, bool staysOnVolume,
                     const ChunkSizesCallback& onChunkSizes, const ChunkDoneCallback& onChunkDone,
                     std::stop_token stop) {
    if (urls.empty()) return {};
    auto chunkList = chunks(urls, split);
    const std::size_t total = chunkList.size();
    std::mutex lock;
    Sizes sizes;
    std::size_t finished = 0;
    const auto measure = [&](const std::vector<std::filesystem::path>& chunk) {
        auto chunkSizes = runChunk(chunk, staysOnVolume);
        std::size_t finishedNow;
        {
            std::lock_guard guard(lock);
            for (const auto& [path, bytes] : chunkSizes) sizes.insert_or_assign(path, bytes);
            finishedNow = ++finished;
        }
        if (onChunkSizes) onChunkSizes(chunkSizes);
        if (onChunkDone) onChunkDone(finishedNow, total);
        runLimiter().release();
    };
    ChunkThreads threads;
    for (std::size_t index = 0; index < total; ++index) {
        if (!acquirePermit(stop)) break;
        callAfterTakingPermit();
        if (stop.stop_requested()) {
            runLimiter().release();
            break;
        }
        // The last chunk runs here: the caller waits anyway, and a single
        // folder then costs no thread.
        if (index + 1 == total) {
            measure(chunkList[index]);
            break;
        }
        threads.start([&measure, chunk = std::move(chunkList[index])] { measure(chunk); });
    }
    threads.joinAll();
    return sizes;
}

Sizes directorySizesForChunk(const std::vector<std::filesystem::path>& urls, std::stop_token stop) {
    if (urls.empty()) return {};
    return underPermit<Sizes>(stop, [&] { return runChunk(urls, false); });
}

DatedSizes datedSizesForChunk(const std::vector<std::filesystem::path>& urls, std::stop_token stop) {
    return datedSizesForStandardizedChunk(standardizedPaths(urls), std::move(stop));
}

DatedSizes datedSizesForStandardizedChunk(const std::vector<std::string>& paths, std::stop_token stop) {
    if (paths.empty()) return {};
    return underPermit<DatedSizes>(stop, [&] { return runDatedChunk(paths); });
}

std::optional<std::int64_t> directoryByteSizeIfMeasurable(const std::filesystem::path& url, bool staysOnVolume,
                                                          std::stop_token stop) {
    const auto sizes = directorySizes({url}, Split::fixed, staysOnVolume, {}, {}, std::move(stop));
    const auto found = sizes.find(standardizedPath(url));
    if (found == sizes.end()) return std::nullopt;
    return found->second;
}

std::int64_t directoryByteSize(const std::filesystem::path& url) {
    return directoryByteSizeIfMeasurable(url).value_or(0);
}

std::int64_t singleFileSize(const std::filesystem::path& url) {
    struct stat status;
    if (::lstat(url.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return 0;
    return static_cast<std::int64_t>(status.st_size);
}

Date contentModificationDate(const std::filesystem::path& url) {
    struct stat status;
    if (::lstat(url.c_str(), &status) != 0) return distantPast();
    return fileDate(status.st_mtim);
}

AfterTakingPermit::AfterTakingPermit(std::function<void()> hook)
    : hook_(std::move(hook)), previous_(afterTakingPermitHook) {
    afterTakingPermitHook = &hook_;
}

AfterTakingPermit::~AfterTakingPermit() {
    afterTakingPermitHook = previous_;
}

}  // namespace vantorel::FolderSizing
