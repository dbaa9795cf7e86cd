#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/ScanQueue.h"

// How the used space of the start-up volume divides among the overview's
// categories without counting any byte twice. Plain values: the store's
// overview builds the breakdown, the disk map of everything else claims the
// categories' paths before its own folders.
namespace vantorel {

// One sized path a category offers. The path is always in normal form and
// the size never negative, whatever the caller passed.
struct OverviewSizedItem {
    std::string path;
    int64_t bytes = 0;

    OverviewSizedItem() = default;
    OverviewSizedItem(std::string_view path, int64_t bytes);

    // No trailing "/" ("/" itself stays), and a folder the platform also
    // shows under "/private" written with that prefix.
    static std::string normalized(std::string_view path);
    // The same with the given aliased folders ("/var", ...).
    static std::string normalized(std::string_view path, std::span<const std::string_view> privateRoots);

    bool operator==(const OverviewSizedItem&) const = default;
};

// The register of paths already counted: each byte goes to its first
// claimant only. A path inside a claimed folder gets nothing; a folder
// claimed after paths inside it gets its size less what they were granted,
// so the grants under any folder add up to that folder's bytes whatever the
// order of claims.
class ClaimedPaths {
public:
    // The bytes granted to the item (0 when an ancestor or the path itself
    // was claimed before, or the path is empty); records the path.
    int64_t claim(const OverviewSizedItem& item);

    // Makes room for about `paths` claims at once.
    void reserve(size_t paths);

    // Equal when the same paths were granted the same bytes.
    bool operator==(const ClaimedPaths& other) const;

private:
    // One open-addressed table holds every claimed path and every folder
    // above one, keyed by a hash of the path's bytes that one pass over a
    // path gives for all its folders at once. A folder's entry adds up what
    // was granted beneath it, so a claim costs a probe per folder level,
    // however many paths the register holds. Paths live end to end in one
    // buffer; an entry names its bytes there.
    struct Slot {
        uint32_t hash = 0;
        uint32_t length = 0;  // with `claimedBit`; 0: the slot is free
        uint64_t offset = 0;
        int64_t value = 0;  // granted once claimed, else granted beneath
    };
    static constexpr uint32_t claimedBit = 1u << 31;
    static bool isClaimed(const Slot& slot) { return (slot.length & claimedBit) != 0; }
    std::string_view keyOf(const Slot& slot) const;
    // The slot of the path, or of the free place where it belongs.
    size_t find(uint32_t hash, std::string_view path) const;
    Slot& entry(uint32_t hash, std::string_view path, uint64_t offset);
    void grow(size_t capacity);
    void makeRoomFor(size_t added);

    struct Folder {
        size_t length;
        uint32_t hash;
    };

    std::string paths_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::vector<Folder> folders_;  // the folders above the path being claimed
    bool rootClaimed_ = false;
    int64_t rootBeneath_ = 0;
    int64_t rootGranted_ = 0;
};

// Where a category's figure comes from.
struct OverviewCategorySource {
    enum class Kind { live, recorded, none };

    Kind kind = Kind::none;
    std::vector<OverviewSizedItem> items;  // live: claimed path by path
    int64_t recordedBytes = 0;             // recorded: fills only what live rows left

    static OverviewCategorySource live(std::vector<OverviewSizedItem> items) {
        return {Kind::live, std::move(items), 0};
    }
    static OverviewCategorySource recorded(int64_t bytes) { return {Kind::recorded, {}, bytes}; }
    static OverviewCategorySource none() { return {}; }

    bool operator==(const OverviewCategorySource&) const = default;
};

// Total, used and free bytes of the volume and each category's bytes. Live
// rows are claimed first, in category order; recorded figures then share
// out, in the same order, only the used space live rows left.
struct OverviewBreakdown {
    int64_t totalBytes = 0;
    int64_t usedBytes = 0;
    int64_t freeBytes = 0;
    // No entry for a category whose source was `none` or missing.
    std::map<OverviewCategory, int64_t> categoryBytes;

    OverviewBreakdown() = default;
    OverviewBreakdown(int64_t totalBytes, int64_t freeBytes,
                      const std::map<OverviewCategory, OverviewCategorySource>& sources);

    int64_t sortedBytes() const;
    // The used space no category claims; never below 0.
    int64_t everythingElseBytes() const;
    int64_t bytes(OverviewCategory category) const;
    // The share of the total, between 0 and 1.
    double share(int64_t bytes) const;

    bool operator==(const OverviewBreakdown&) const = default;
};

}  // namespace vantorel
