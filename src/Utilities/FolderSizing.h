#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// How much disk space files and folders take, two ways:
// - a walk that sums the allocated size of every regular file and finds when
//   the contents were last used, and stops at once when cancelled;
// - the `du` tool over many folders at once in chunks, with at most four `du`
//   processes in the whole process at any moment.
// The `du` functions block their thread until their work is done; call them
// from background threads, never from the main thread.
namespace FolderSizing {

// Path (exactly as handed to `du`: the standardized path) to bytes. A folder
// that could not be measured has no entry.
using Sizes = std::unordered_map<std::string, std::int64_t>;

// How a list is cut into chunks:
// - fixed: chunks of 64 items;
// - adaptive: up to 64 items one chunk per item, so small and large folders do
//   not wait on each other; beyond, about twelve chunks (at most 64 items
//   each) so that four processes stay busy.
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

// The items in order, cut into consecutive chunks by `split`.
template <typename T>
std::vector<std::vector<T>> chunks(const std::vector<T>& items, Split split) {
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
        result.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                            items.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return result;
}

// Called with each finished chunk's own sizes, and with (finished chunks,
// total chunks). Both may be called on any thread, and two chunks finishing
// together may report their counts out of order. They must not throw.
using ChunkSizesCallback = std::function<void(const Sizes&)>;
using ChunkDoneCallback = std::function<void(std::size_t finished, std::size_t total)>;

// The sizes of many folders (or files), measured by `du` in chunks that run
// in parallel under the process-wide limit of four. With `staysOnVolume` a
// measurement does not cross mount points. When `stop` is requested no new
// chunk starts; the call returns, once the chunks already started have
// ended, with what they measured.
Sizes directorySizes(const std::vector<std::filesystem::path>& urls, Split split, bool staysOnVolume = false,
                     const ChunkSizesCallback& onChunkSizes = {}, const ChunkDoneCallback& onChunkDone = {},
                     std::stop_token stop = {});

// One `du` run over `urls` under one permit, for callers that do their own
// chunking and concurrency. Empty when `stop` is requested before it starts.
Sizes directorySizesForChunk(const std::vector<std::filesystem::path>& urls, std::stop_token stop = {});

// The size of one folder or file through `du`; empty when it cannot be
// measured (missing, unreadable, `du` unavailable).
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
// thread's code takes a `du` permit, before `du` starts. Through it a caller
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

}  // namespace FolderSizing
}  // namespace vantorel
