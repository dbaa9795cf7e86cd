#pragma once

#include <algorithm>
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
    // Claims paths on top of the claims kept from a build before.
    friend class OverviewClaimLedger;

public:
    // The bytes granted to the item (0 when an ancestor or the path itself
    // was claimed before, or the path is empty); records the path.
    int64_t claim(const OverviewSizedItem& item);

    // Claims `count` items in order, `at(i)` giving the i-th, and hands each
    // grant to `granted(i, bytes)`: the same as claiming them one by one,
    // but the paths and table slots of the items a few places ahead are
    // fetched while the current one is claimed, so a large register does
    // not wait on memory for every item. `granted` must not claim.
    template <typename At, typename Granted>
    void claimEach(size_t count, const At& at, const Granted& granted);

    // Makes room for about `paths` claims at once.
    void reserve(size_t paths);
    // Forgets every claim, keeping the storage for the next ones.
    void clear();
    // The bytes of storage held, claims or not.
    size_t capacityBytes() const;

    // Equal when the same paths were granted the same bytes.
    bool operator==(const ClaimedPaths& other) const;

private:
    // Every claimed path and every folder above one is a node holding its
    // last component and the folder just above it. A table keyed by a hash
    // of the whole path finds the node of a path, or of the folder holding
    // it, in one look-up; the walk up the chain checks the components and
    // the claims above it. A folder's node adds up what was granted beneath
    // it, so a claim costs two look-ups and a step per folder level,
    // however many paths the register holds.
    struct Node {
        // A component of up to eight bytes is held here, so that checking
        // it reads nothing beside the node; a longer one is in `components_`
        // at this offset.
        uint64_t bytes = 0;
        uint32_t length = 0;  // with `claimedBit`
        uint32_t parent = 0;  // `noNode` at the top
        int64_t value = 0;    // granted once claimed, else granted beneath
    };
    // Where a folder of the path (or the path itself, last) ends, and the
    // hash of the path up to there.
    struct Level {
        uint32_t end;
        uint32_t hash;
    };
    static constexpr uint32_t claimedBit = 1u << 31;
    static constexpr uint32_t noNode = UINT32_MAX;
    static constexpr size_t lookAhead = 8;
    static constexpr size_t heldInNode = 8;
    static bool isClaimed(const Node& node) { return (node.length & claimedBit) != 0; }
    static size_t lengthOf(const Node& node) { return node.length & ~claimedBit; }
    std::string_view componentOf(const Node& node) const;
    // A node for the component [start, end) of the path.
    Node nodeFor(std::string_view path, size_t start, size_t end, uint32_t parent);
    std::string pathOf(uint32_t node) const;
    // Whether the chain from `node` up spells the path's first `count` levels.
    bool spells(uint32_t node, std::string_view path, const Level* levels, size_t count) const;
    // The node of the path's first `count` levels, or `noNode`.
    uint32_t find(std::string_view path, const Level* levels, size_t count) const;
    uint32_t insert(uint32_t hash, const Node& node);
    void grow(size_t capacity);
    void makeRoomFor(size_t added);
    // Whether the path goes through the table: the root has fields of its
    // own, and an empty or overlong path claims nothing.
    static bool isTabled(std::string_view path);
    // Cuts a tabled path into its levels.
    static void levelsOf(std::string_view path, std::vector<Level>& levels);
    int64_t claimRoot(int64_t bytes);
    int64_t claimLevels(const OverviewSizedItem& item, const std::vector<Level>& levels);
    // Fetches the item's bytes into the cache.
    static void fetch(const OverviewSizedItem& item);
    // An item a few places ahead in `claimEach`: its levels, and the folder
    // whose node is being fetched, going up one folder per step.
    struct Prepared {
        std::vector<Level> levels;
        uint32_t above = noNode;
    };
    // Cuts the item into levels and fetches the slots its claim probes first.
    void prepare(const OverviewSizedItem& item, Prepared& prepared) const;
    // Fetches the node of the folder holding the item (`first`), else of
    // the folder above the one fetched last: a hint only, never relied on.
    void fetchAbove(Prepared& prepared, bool first) const;
    int64_t claimPrepared(const OverviewSizedItem& item, const Prepared& prepared);

    std::string components_;  // every node's component, end to end
    std::vector<Node> nodes_;
    // Open addressing over the nodes: a slot holds the path's hash above
    // the node's number plus one; 0 is free. Small slots keep the probes of
    // a large register within few cache lines.
    std::vector<uint64_t> slots_;
    std::vector<Level> levels_;    // of the item `claim` is claiming
    std::vector<Prepared> ahead_;  // the items `claimEach` has prepared
    bool rootClaimed_ = false;
    int64_t rootBeneath_ = 0;
    int64_t rootGranted_ = 0;
};

template <typename At, typename Granted>
void ClaimedPaths::claimEach(size_t count, const At& at, const Granted& granted) {
    // An item's bytes are fetched two look-aheads before its claim, its
    // slots one look-ahead before, and the nodes of the folders holding it,
    // one folder at a time, at half, a quarter and an eighth of one.
    if (ahead_.size() < lookAhead) ahead_.resize(lookAhead);
    for (size_t i = 0; i < std::min(count, 2 * lookAhead); ++i) fetch(at(i));
    for (size_t i = 0; i < std::min(count, lookAhead); ++i) prepare(at(i), ahead_[i]);
    for (size_t i = 0; i < count; ++i) {
        if (i + 2 * lookAhead < count) fetch(at(i + 2 * lookAhead));
        for (size_t distance = lookAhead / 2; distance > 0; distance /= 2)
            if (i + distance < count) fetchAbove(ahead_[(i + distance) % lookAhead], distance == lookAhead / 2);
        auto& prepared = ahead_[i % lookAhead];
        granted(i, claimPrepared(at(i), prepared));
        if (i + lookAhead < count) prepare(at(i + lookAhead), prepared);
    }
}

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
    // Each live category's items at their own sizes, before any claim: what
    // the category's own page counts of this volume. What it lists beyond
    // its bytes is counted already by a category claimed before it.
    std::map<OverviewCategory, int64_t> listedBytes;

    OverviewBreakdown() = default;
    OverviewBreakdown(int64_t totalBytes, int64_t freeBytes,
                      const std::map<OverviewCategory, OverviewCategorySource>& sources);

    int64_t sortedBytes() const;
    // The used space no category claims; never below 0.
    int64_t everythingElseBytes() const;
    int64_t bytes(OverviewCategory category) const;
    // 0 for a category that is not live.
    int64_t listed(OverviewCategory category) const;
    // The sum a category's items add to its listed bytes; an item without a
    // path lists nothing, as it claims nothing.
    static int64_t listedSum(int64_t listed, const OverviewSizedItem& item);
    // The share of the total, between 0 and 1.
    double share(int64_t bytes) const;

    bool operator==(const OverviewBreakdown&) const = default;
};

}  // namespace vantorel
