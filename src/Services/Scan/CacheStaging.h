#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Services/Scan/ScanCoalesceBuffers.h"

namespace vantorel {

// The staged rows of a junk run, kept between batches together with an
// index of who owns which folder, so a batch costs what it touches rather
// than what the run has found so far. A large home yields tens of thousands
// of rows; re-deriving all of them on every batch made the main thread stall
// for a second at a time near the end of a scan.
//
// After every merge the rows equal what `ScanRowMerging::mergeCacheBatch`
// gives for the same rows and batch: grouped by explanation, each folder in
// one row only, the deletion policy applied, largest first (ties by id).
// The policy and the explanation grouping are asked only about the rows a
// batch touches; a row no batch touches keeps the answer it got when it
// last changed.
class CacheStaging {
public:
    using Rows = std::vector<CacheItem>;
    using OfferFilter = std::function<std::optional<CacheItem>(const CacheItem&)>;

    CacheStaging() = default;
    CacheStaging& operator=(Rows rows) {
        assign(std::move(rows));
        return *this;
    }

    const Rows& rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }

    // Replaces the rows as they are; the index follows on the next merge.
    void assign(Rows rows);
    void clear() { assign({}); }
    // Lets `change` edit the rows where they stand; it answers whether it
    // changed anything, and only then does the index follow on the next merge.
    template <typename Change>
    void modify(Change&& change) {
        if (change(rows_)) indexIsCurrent_ = false;
    }

    // Merges one batch: found rows join (their folders become pending
    // sizes), sizes apply (their paths leave the pending set), and only the
    // rows either touches are regrouped, de-duplicated and filtered.
    // A row's place in the order: its size and id.
    using OrderKey = std::pair<int64_t, std::string>;
    struct MergeResult {
        bool pendingChanged = false;
        // Where the rows that changed or left stood before the batch, and
        // where the rows that changed or arrived stand now; every other row
        // is as it was.
        std::vector<OrderKey> leftKeys;
        std::vector<OrderKey> arrivedKeys;
        // Rows were assigned from outside since the last batch, so any of
        // them may differ from what was published.
        bool rowsWereReplaced = false;
    };
    MergeResult merge(const Rows& found, const CacheSizeUpdates& sizes, std::set<std::string>& pendingSizePaths,
                      const OfferFilter& offeredForCleanup);

    // Whether a staged row holds any of these standardized folders.
    bool holdsAnyOf(const std::set<std::string>& folders);

    // The order rows are kept in: largest first, then by id.
    static bool comesBefore(const CacheItem& a, const CacheItem& b);
    static OrderKey orderKey(const CacheItem& row) { return {row.sizeBytes(), row.id()}; }
    // Where the row of this key stands in rows kept in that order.
    static std::optional<std::size_t> find(const Rows& rows, const OrderKey& key);
    // Takes the rows at `leaving` (ascending) out of ordered rows and puts
    // `arriving` in their places in the order, moving only what follows
    // the first change; where the arrivals went (ascending) goes to
    // `arrivedAt` when given.
    static void replaceRows(Rows& rows, const std::vector<std::size_t>& leaving, Rows arriving,
                            std::vector<std::size_t>* arrivedAt = nullptr);
    // Room for the batches to come too: a list that grows by a few rows per
    // batch would otherwise move to fresh memory on every one of them.
    static void reserveWithRoom(Rows& rows, std::size_t needed) {
        if (rows.capacity() < needed) rows.reserve(needed + needed / 2);
    }

private:
    void rebuildIndex();
    // Where the staged row of this id stands.
    std::optional<std::size_t> position(const std::string& id) const;

    Rows rows_;
    bool indexIsCurrent_ = false;
    // Ordered maps: a hash table of a hundred thousand folders rehashes
    // all of them at once as it grows, which is a visible stall.
    std::map<std::string, int64_t, std::less<>> sizeByID_;
    std::map<std::string, std::string, std::less<>> ownerByFolder_;
};

}  // namespace vantorel
