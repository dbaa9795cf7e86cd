/*
 * Keeps the staged cache rows sorted, largest first, and lets each folder belong to one row while
 * batches of found rows and measured sizes come in. Two maps, from row id to size and from folder
 * to owning row, are built on first need after the rows are assigned. A merge rebuilds only the
 * rows a batch affects, settles which row gets each folder, updates the maps, and then replaces
 * those rows in one pass. The keys of rows that left and arrived are reported to the caller.
 */
#include "Services/Scan/CacheStaging.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "Services/Scan/ScanRowMerging.h"
#include "Services/Verdicts/DefinitionCacheGrouper.h"

namespace vantorel {

namespace {

// A row competing for its folders in this batch. Rows that arrive later
// lose a tie to rows already staged and to rows found before them.
struct Candidate {
    CacheItem row;
    std::size_t arrival = 0;  // 0 for staged rows, 1 + index among the found rows
};

bool candidateComesBefore(const Candidate& a, const Candidate& b) {
    if (CacheStaging::comesBefore(a.row, b.row)) return true;
    if (CacheStaging::comesBefore(b.row, a.row)) return false;
    return a.arrival < b.arrival;
}

// `standardizedPaths()` runs parallel to `locations()`, so one index serves both. A row that loses
// its last folder is gone, hence none.
std::optional<CacheItem> withoutLocations(const CacheItem& row, const std::set<std::string>& gone) {
    std::vector<CacheLocation> kept;
    const auto& keys = row.standardizedPaths();
    for (std::size_t i = 0; i < row.locations().size(); ++i)
        if (!gone.contains(keys[i])) kept.push_back(row.locations()[i]);
    if (kept.empty()) return std::nullopt;
    return row.withLocations(std::move(kept));
}

}  // namespace

// The id breaks ties between equal sizes. `find` repeats this order in its own comparison, so the
// two have to change together.
bool CacheStaging::comesBefore(const CacheItem& a, const CacheItem& b) {
    if (a.sizeBytes() != b.sizeBytes()) return a.sizeBytes() > b.sizeBytes();
    return a.id() < b.id();
}

// The rows may come in any order; the next merge or folder query sorts them and builds the maps.
void CacheStaging::assign(Rows rows) {
    rows_ = std::move(rows);
    indexIsCurrent_ = false;
}

// A binary search, so the rows must be in `comesBefore` order. The key needs the size the row has
// now, as the size leads to the place and the id only confirms it.
std::optional<std::size_t> CacheStaging::find(const Rows& rows, const OrderKey& key) {
    const auto at = std::lower_bound(rows.begin(), rows.end(), key, [](const CacheItem& row, const OrderKey& key) {
        if (row.sizeBytes() != key.first) return row.sizeBytes() > key.first;
        return row.id() < key.second;
    });
    if (at == rows.end() || at->id() != key.second) return std::nullopt;
    return static_cast<std::size_t>(at - rows.begin());
}

// The index stores sizes, not positions, so rows that shift in the vector need no update here. A
// row whose size changes must have its entry changed with it.
std::optional<std::size_t> CacheStaging::position(const std::string& id) const {
    const auto size = sizeByID_.find(id);
    if (size == sizeByID_.end()) return std::nullopt;
    return find(rows_, {size->second, id});
}

// `rows` must be sorted and `leaving` must hold ascending, distinct, valid positions. The arriving
// rows may come in any order.
void CacheStaging::replaceRows(Rows& rows, const std::vector<std::size_t>& leaving, Rows arriving,
                               std::vector<std::size_t>* arrivedAt) {
    if (!leaving.empty()) {
        std::size_t write = leaving.front();
        std::size_t next = 0;
        // Closes the gaps in one pass: with A, B, C, D and positions 1 and 3 leaving, C moves to 1
        // and the tail from 2 is erased.
        for (std::size_t read = leaving.front(); read < rows.size(); ++read) {
            if (next < leaving.size() && leaving[next] == read) {
                ++next;
                continue;
            }
            if (write != read) rows[write] = std::move(rows[read]);
            ++write;
        }
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(write), rows.end());
    }
    if (arriving.empty()) return;
    std::sort(arriving.begin(), arriving.end(), comesBefore);
    // Where each arriving row goes among the rows that stay; then one pass
    // from the back moves the rows after the first of those places.
    const std::size_t staying = rows.size();
    std::vector<std::size_t> places;
    places.reserve(arriving.size());
    for (const auto& row : arriving)
        places.push_back(static_cast<std::size_t>(
            std::lower_bound(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(staying), row, comesBefore) -
            rows.begin()));
    // A place counts only staying rows, so the j arriving rows before it are added. B and C going
    // between A and D both have place 1 and end at 1 and 2.
    if (arrivedAt)
        for (std::size_t j = 0; j < places.size(); ++j) arrivedAt->push_back(places[j] + j);
    reserveWithRoom(rows, staying + arriving.size());
    if (staying == 0) {
        std::move(arriving.begin(), arriving.end(), std::back_inserter(rows));
        return;
    }
    // Placeholders for the slots the pass fills.
    for (std::size_t i = 0; i < arriving.size(); ++i) rows.push_back(rows.back());
    std::size_t write = rows.size();
    std::size_t read = staying;
    // For A, D with B and C arriving: D moves to 3, C goes to 2, B to 1, and A stays put. Filling
    // from the back means no staying row is overwritten before it has been moved.
    for (std::size_t j = arriving.size(); j-- > 0;) {
        while (read > places[j]) rows[--write] = std::move(rows[--read]);
        rows[--write] = std::move(arriving[j]);
    }
}

void CacheStaging::rebuildIndex() {
    // Rows trimmed from outside may have moved out of order.
    std::stable_sort(rows_.begin(), rows_.end(), comesBefore);
    sizeByID_.clear();
    ownerByFolder_.clear();
    // `emplace` keeps the first entry, so when two rows name the same folder, the one earlier in
    // the order owns it.
    for (const auto& row : rows_) {
        sizeByID_.emplace(row.id(), row.sizeBytes());
        for (const auto& key : row.standardizedPaths()) ownerByFolder_.emplace(key, row.id());
    }
    indexIsCurrent_ = true;
}

bool CacheStaging::holdsAnyOf(const std::set<std::string>& folders) {
    if (!indexIsCurrent_) rebuildIndex();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return ownerByFolder_.contains(folder); });
}

CacheStaging::MergeResult CacheStaging::merge(const Rows& found, const CacheSizeUpdates& sizes,
                                              std::set<std::string>& pendingSizePaths,
                                              const OfferFilter& offeredForCleanup) {
    MergeResult result;
    for (const auto& item : found)
        for (const auto& key : item.standardizedPaths()) result.pendingChanged |= pendingSizePaths.insert(key).second;
    // Runs after the found folders were added, so a folder both found and measured in this batch
    // does not stay pending.
    for (const auto& [path, update] : sizes) result.pendingChanged |= pendingSizePaths.erase(path) > 0;
    if (found.empty() && sizes.empty()) return result;
    if (!indexIsCurrent_) {
        rebuildIndex();
        result.rowsWereReplaced = true;
    }

    // The staged rows this batch changes: rows with a measured folder, and
    // rows of an explanation a found row joins.
    std::set<std::size_t> touched;
    for (const auto& [path, update] : sizes)
        if (const auto owner = ownerByFolder_.find(path); owner != ownerByFolder_.end())
            if (const auto at = position(owner->second)) touched.insert(*at);
    for (const auto& item : found)
        if (item.definitionKey())
            if (const auto at = position(item.id())) touched.insert(*at);

    // Rebuild the touched rows from their members, sizes applied.
    std::map<std::string, Rows> membersByKey;
    std::vector<Candidate> candidates;
    const auto addUnkeyed = [&](const CacheItem& row, std::size_t arrival) {
        auto sized = ScanRowMerging::applyCacheSizeUpdates({row}, sizes);
        if (!sized.empty()) candidates.push_back({std::move(sized.front()), arrival});
    };
    for (const auto position : touched) {
        const auto& row = rows_[position];
        if (const auto& key = row.definitionKey())
            membersByKey[*key].push_back(row);
        else
            addUnkeyed(row, 0);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (const auto& key = found[i].definitionKey())
            membersByKey[*key].push_back(found[i]);
        else
            addUnkeyed(found[i], i + 1);
    }
    // Staged and found rows with the same key are sized and grouped together, so they compete as
    // one row. A key whose members all vanish when the sizes are applied gives no candidate.
    for (auto& [key, members] : membersByKey) {
        auto sized = ScanRowMerging::applyCacheSizeUpdates(members, sizes);
        if (sized.empty()) continue;
        auto grouped = DefinitionCacheGrouper::group(sized);
        candidates.push_back({std::move(grouped.front()), 0});
    }
    std::sort(candidates.begin(), candidates.end(), candidateComesBefore);

    // Each folder stays with the first row in order that names it; an
    // untouched staged row that comes later gives it up.
    std::unordered_set<std::string> claimed;
    std::map<std::size_t, std::set<std::string>> strippedByPosition;
    Rows changed;
    for (auto& candidate : candidates) {
        const auto& row = candidate.row;
        const auto& keys = row.standardizedPaths();
        std::vector<CacheLocation> kept;
        for (std::size_t i = 0; i < row.locations().size(); ++i) {
            const auto& key = keys[i];
            if (claimed.contains(key)) continue;
            if (const auto owner = ownerByFolder_.find(key); owner != ownerByFolder_.end()) {
                const auto at = position(owner->second);
                // A touched owner is itself a candidate, so `claimed` settles that case. An
                // untouched owner keeps the folder unless the candidate comes strictly before it:
                // a 500-byte row takes a folder from a 300-byte one, a 200-byte row or an exact
                // tie does not.
                if (at && !touched.contains(*at)) {
                    if (!comesBefore(row, rows_[*at])) continue;
                    strippedByPosition[*at].insert(key);
                }
            }
            claimed.insert(key);
            kept.push_back(row.locations()[i]);
        }
        if (kept.empty()) continue;
        auto rebuilt = kept.size() == row.locations().size() ? row : row.withLocations(std::move(kept));
        // An empty filter lets every row through. Claims were made above, so a row turned down
        // here does not hand its folders to a later candidate.
        auto offered = offeredForCleanup ? offeredForCleanup(rebuilt) : std::optional(std::move(rebuilt));
        if (offered) changed.push_back(std::move(*offered));
    }

    // Replaced and trimmed rows leave the index and their places; trimmed
    // rows come back with the changed ones, as their size moved.
    std::vector<std::size_t> leaving;
    // Only the maps change here; the row stays in `rows_` until the final replacement. Positions
    // therefore remain valid, and the trimming below can still read the row.
    const auto forget = [&](std::size_t position) {
        const auto& row = rows_[position];
        leaving.push_back(position);
        result.leftKeys.push_back(orderKey(row));
        sizeByID_.erase(row.id());
        for (const auto& key : row.standardizedPaths()) ownerByFolder_.erase(key);
    };
    for (const auto position : touched) forget(position);
    for (const auto& [position, keys] : strippedByPosition) {
        forget(position);
        if (auto trimmed = withoutLocations(rows_[position], keys)) changed.push_back(std::move(*trimmed));
    }
    // Has to follow all the forgetting above, as a rebuilt row often has the same id and folders,
    // and its new entries would be erased.
    for (const auto& row : changed) {
        result.arrivedKeys.push_back(orderKey(row));
        sizeByID_[row.id()] = row.sizeBytes();
        for (const auto& key : row.standardizedPaths()) ownerByFolder_[key] = row.id();
    }
    // `replaceRows` needs ascending, distinct positions. The two groups never overlap, since only
    // untouched rows are stripped, but together they are out of order.
    std::sort(leaving.begin(), leaving.end());
    replaceRows(rows_, leaving, std::move(changed));
    return result;
}

}  // namespace vantorel
