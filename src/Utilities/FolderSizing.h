#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// How much disk space files and folders take, two ways:
// - a walk that sums the allocated size of every regular file and finds when
//   the contents were last used, and stops at once when cancelled;
// - runs that measure many folders at once in chunks, each folder as
//   `du -sk` measures it, with at most four runs in the whole process at any
//   moment. A run walks the folders in this process (no outside tool), on
//   the calling thread and a pool shared by all runs.
// The run functions block their thread until their work is done; call them
// from background threads, never from the main thread.
namespace FolderSizing {

// Path (the standardized path of the folder asked about) to bytes, always a
// whole number of KiB. A folder that could not be measured has no entry.
using Sizes = std::unordered_map<std::string, std::int64_t>;

// How a list is cut into chunks:
// - fixed: chunks of 64 items;
// - adaptive: up to 64 items one chunk per item, so small and large folders do
//   not wait on each other; beyond, about twelve chunks (at most 64 items
//   each) so that four runs stay busy.
enum class Split { fixed, adaptive };

struct WalkedSize {
    std::int64_t bytes = 0;
    Date lastUsed = distantPast();
    bool operator==(const WalkedSize&) const = default;
};

// Sums the allocated size of the regular files below `url` (not following
// links) and keeps the latest of their access and modification dates.
// `isCancelled` is asked before each item; once it answers true the walk
// stops with the totals reached so far. Unreadable items are passed over; a
// missing folder gives zero and the distant past. With `skipsPackages` the
// walk does not descend into bundle-like folders (".app", ".framework", ...)
// below `url`.
WalkedSize walkedSize(const std::filesystem::path& url, bool skipsPackages = false,
                      const std::function<bool()>& isCancelled = {});

inline constexpr std::size_t maxChunkSize = 64;
inline constexpr std::size_t adaptiveChunkCount = 12;

// The items in order, cut into consecutive chunks by `split`. The items are
// moved into the chunks: a list handed over costs no copy of its items.
template <typename T>
std::vector<std::vector<T>> chunks(std::vector<T> items, Split split) {
    const std::size_t count = items.size();
    std::size_t size = maxChunkSize;
    if (split == Split::adaptive) {
        size =
            count <= maxChunkSize ? 1 : std::min(maxChunkSize, (count + adaptiveChunkCount - 1) / adaptiveChunkCount);
    }
    std::vector<std::vector<T>> result;
    result.reserve((count + size - 1) / size);
    for (std::size_t start = 0; start < count; start += size) {
        const auto end = std::min(count, start + size);
        result.emplace_back(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(start)),
                            std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return result;
}

// Called with each finished chunk's own sizes, and with (finished chunks,
// total chunks). Both may be called on any thread, and two chunks finishing
// together may report their counts out of order. They must not throw.
using ChunkSizesCallback = std::function<void(const Sizes&)>;
using ChunkDoneCallback = std::function<void(std::size_t finished, std::size_t total)>;

// The sizes of many folders (or files), measured in chunks, one run each,
// that run in parallel under the process-wide limit of four. With
// `staysOnVolume` a measurement does not cross mount points. When `stop` is
// requested no new chunk starts; the call returns, once the chunks already
// started have ended, with what they measured.
Sizes directorySizes(const std::vector<std::filesystem::path>& urls, Split split, bool staysOnVolume = false,
                     const ChunkSizesCallback& onChunkSizes = {}, const ChunkDoneCallback& onChunkDone = {},
                     std::stop_token stop = {});

// One run over `urls` under one permit, for callers that do their own
// chunking and concurrency. Empty when `stop` is requested before it starts.
Sizes directorySizesForChunk(const std::vector<std::filesystem::path>& urls, std::stop_token stop = {});

// A measured path's size with its own modification date (not followed when
// it is a link), as `contentModificationDate` gives it.
struct DatedSize {
    std::int64_t bytes = 0;
    Date modified = distantPast();
    bool operator==(const DatedSize&) const = default;
};
using DatedSizes = std::unordered_map<std::string, DatedSize>;

// The same run, with each measured path's date taken from the status the
// walk reads of it anyway: a caller wanting both makes no second status call
// per path. A path that could not be measured has no entry.
DatedSizes datedSizesForChunk(const std::vector<std::filesystem::path>& urls, std::stop_token stop = {});
// The same for paths standardized already (as `standardizedPath` gives
// them), taken as they are.
DatedSizes datedSizesForStandardizedChunk(const std::vector<std::string>& paths, std::stop_token stop = {});

// The size of one folder or file, measured by one run; empty when it cannot
// be measured (missing, or its own status cannot be read).
std::optional<std::int64_t> directoryByteSizeIfMeasurable(const std::filesystem::path& url, bool staysOnVolume = false,
                                                          std::stop_token stop = {});
// The same, 0 when it cannot be measured.
std::int64_t directoryByteSize(const std::filesystem::path& url);

// The logical length of one file (not followed when it is a link); 0 when it
// cannot be read or is a folder.
std::int64_t singleFileSize(const std::filesystem::path& url);

// The modification date of an item (not followed when it is a link); the
// distant past when it cannot be read.
Date contentModificationDate(const std::filesystem::path& url);

// While an instance lives, `hook` runs on this thread right after this
// thread's code takes a run permit, before the run starts. Through it a caller
// can observe the limiter or hold a permit back. Instances nest; the previous
// hook returns when one goes.
class AfterTakingPermit {
public:
    explicit AfterTakingPermit(std::function<void()> hook);
    ~AfterTakingPermit();
    AfterTakingPermit(const AfterTakingPermit&) = delete;
    AfterTakingPermit& operator=(const AfterTakingPermit&) = delete;

private:
    std::function<void()> hook_;
    const std::function<void()>* previous_;
};

// ---- Seams for tests ------------------------------------------------------

// For as long as an instance lives, `Calls` stand in for the real ones in the
// whole process (runs happen on other threads). Instances nest; the previous
// calls return when one goes.
template <typename Calls>
class Replaced {
public:
    explicit Replaced(Calls calls) : calls_(std::move(calls)), previous_(current_.exchange(&calls_)) {}
    ~Replaced() { current_.store(previous_); }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;
    static const Calls* current() { return current_.load(std::memory_order_acquire); }

private:
    inline static std::atomic<const Calls*> current_{nullptr};
    Calls calls_;
    const Calls* previous_;
};

// What one run measures, in place of the walk: a test puts a failing, slow
// or counting measurement here. It gets the standardized paths of the run.
using Measurement = std::function<Sizes(const std::vector<std::string>& paths, bool staysOnVolume)>;
using ReplacedMeasurement = Replaced<Measurement>;

// The two calls through which the walk reads the file system: a test makes
// a folder unreadable or puts one on another device through them.
struct FileSystemCalls {
    // As openat(2): a descriptor, or -1 with errno set.
    std::function<int(int folder, const char* name, int flags)> open;
    // As statx(2) with AT_SYMLINK_NOFOLLOW: 0, or -1 with errno set.
    std::function<int(int folder, const char* name, unsigned mask, struct statx* status)> status;
};
using ReplacedFileSystemCalls = Replaced<FileSystemCalls>;

}  // namespace FolderSizing
}  // namespace vantorel
