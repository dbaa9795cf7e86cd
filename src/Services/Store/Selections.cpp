/*
 * Keeps track of which large-file rows are picked as the list under them changes, and works out
 * where each row of a changed list stood before. A picked id lives either as marks on the rows
 * that carry it or, when no row does, in the unlisted set; ticking, list changes and whole-set
 * assignment all move ids between the two. A list change is bracketed: the marked ids are saved
 * while the old rows are still readable, then the marks are laid out again for the new rows.
 * Counts of id hashes spare ticks by place a look-up by id unless two rows share a hash. The rest
 * covers the other lists' picks and the publication of duplicate-check results.
 */
#include "Services/Store/Selections.h"

#include "Services/Store/MadeOnPool.h"
#include "Utilities/SortedPlaces.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vantorel {

// Works on its own copy of the set and hands that back. Ids in `ids` that are neither listed nor
// selected have no effect either way; with "a" selected and only "b" listed, ticking "b" and "c"
// gives "a" and "b".
IDSet withIDsSelected(IDSet selected, const std::vector<std::string>& ids, bool isSelected, const IDSet& listed) {
    for (const auto& id : ids) {
        if (!isSelected)
            selected.erase(id);
        else if (listed.contains(id))
            selected.insert(id);
    }
    return selected;
}

// ---- The large-file selection ----------------------------------------------------

const IDSet& LargeFileSelection::ids() const {
    // The returned reference is to this cache, so its contents change at the next rebuild or
    // `setIds`; a caller that needs the old set across a change has to copy it.
    if (!idsStale_) return ids_;
    ids_.clear();
    ids_.insert(unlisted_.begin(), unlisted_.end());
    // The count does not change inside the loop, so testing it here simply skips the walk when no
    // row is marked. Rows sharing an id collapse into one entry of the set.
    for (std::size_t row = 0; row < marks_.size() && markedCount_ > 0; ++row)
        if (marks_[row]) ids_.insert((*list_)[row].id);
    idsStale_ = false;
    return ids_;
}

void LargeFileSelection::setIds(IDSet ids) {
    marks_.assign(list_ ? list_->size() : 0, 0);
    markedCount_ = 0;
    unlisted_.clear();
    if (!ids.empty()) {
        // Every id starts out as unlisted, and those that rows carry are taken out afterwards.
        // Rows are tested against `ids` rather than `unlisted_`, so each row of a repeated id gets
        // its mark.
        unlisted_.insert(ids.begin(), ids.end());
        for (std::size_t row = 0; row < marks_.size(); ++row)
            if (ids.contains((*list_)[row].id)) mark(row, true);
        for (std::size_t row = 0; row < marks_.size(); ++row)
            if (marks_[row]) unlisted_.erase((*list_)[row].id);
    }
    // The cache is filled directly from the argument, so a read of `ids()` from an observer of
    // this publication needs no rebuild.
    ids_ = std::move(ids);
    idsStale_ = false;
    // A whole new set: observers read every row again.
    announced_ = nullptr;
    emit idsChanged();
}

bool LargeFileSelection::contains(std::string_view id) const {
    if (unlisted_.contains(id)) return true;
    // Returning here avoids building the id index just to learn that no row is picked.
    if (markedCount_ == 0) return false;
    bool found = false;
    forRowsWithID(id, [&](int row) { found = found || marks_[static_cast<std::size_t>(row)] != 0; });
    return found;
}

template <typename Visit>
void LargeFileSelection::forRowsWithID(std::string_view id, Visit visit) const {
    if (!list_ || list_->empty()) return;
    // The index keys are views of ids rather than copies, so they must not be used after the rows
    // change; `followList`, `listWillChange` and both forms of `listChanged` set the stale flag
    // for that reason. A multimap is needed because several rows can carry one id.
    if (rowsByIDStale_) {
        rowsByID_.clear();
        rowsByID_.reserve(list_->size());
        for (std::size_t row = 0; row < list_->size(); ++row)
            rowsByID_.emplace((*list_)[row].id, static_cast<int>(row));
        rowsByIDStale_ = false;
    }
    const auto [first, last] = rowsByID_.equal_range(id);
    for (auto it = first; it != last; ++it) visit(it->second);
}

void LargeFileSelection::mark(std::size_t row, bool isSelected) {
    // Rows outside the marks and rows already in the wanted state are ignored, so `markedCount_`
    // moves only on a real flip and stays equal to the number of set marks, even when a row is
    // named twice.
    if (row >= marks_.size() || (marks_[row] != 0) == isSelected) return;
    marks_[row] = isSelected ? 1 : 0;
    if (isSelected)
        ++markedCount_;
    else
        --markedCount_;
}

void LargeFileSelection::changeIds(bool isSelected, std::span<const std::string_view> ids) {
    std::vector<int> rows;
    for (const auto id : ids) {
        // An unlisted id is carried by no row; with no row ticked, letting
        // go needs no look-up either.
        if (!isSelected) {
            // Picked ids are split so that an id in the unlisted set has no marked row; erasing it
            // here is the whole job and no row needs to be announced.
            if (const auto at = unlisted_.find(id); at != unlisted_.end()) {
                unlisted_.erase(at);
                continue;
            }
            if (markedCount_ == 0) continue;
        }
        bool listed = false;
        forRowsWithID(id, [&](int row) {
            listed = true;
            rows.push_back(row);
        });
        // Only an id being picked that no row carries is remembered as unlisted. One that rows do
        // carry is left to `changeRows`, which sets the marks and publishes once for the whole
        // call, even if `rows` is empty.
        if (listed || !isSelected) continue;
        unlisted_.emplace(id);
    }
    changeRows(isSelected, rows);
}

void LargeFileSelection::changeRows(bool isSelected, std::span<const int> rows) {
    // What is picked is an id: a row named whose id another row carries
    // takes that row along, so that every row's mark still says whether its
    // id is picked. Looked up only while two rows share an id hash.
    std::vector<int> withTwins;
    if (sharedHashes_ > 0) {
        for (const int row : rows) {
            if (row < 0 || static_cast<std::size_t>(row) >= hashedRows_) continue;
            // A shared hash is only a hint, since two different ids can have the same one. The
            // look-up below compares the ids themselves, so such a collision costs time but marks
            // no wrong row.
            if (rowsWithHash_.count(list_->idHashAt(static_cast<std::size_t>(row))) < 2) continue;
            forRowsWithID((*list_)[static_cast<std::size_t>(row)].id, [&](int twin) {
                if (twin != row) withTwins.push_back(twin);
            });
        }
        // The named rows are merged with their twins, in order and without repeats: if rows 2 and
        // 5 share an id and `rows` is {5}, the result is {2, 5}. `rows` then views this local
        // vector, which lives until the publication below is over.
        if (!withTwins.empty()) {
            withTwins.insert(withTwins.end(), rows.begin(), rows.end());
            std::ranges::sort(withTwins);
            withTwins.erase(std::unique(withTwins.begin(), withTwins.end()), withTwins.end());
            rows = withTwins;
        }
    }
    for (const int row : rows)
        if (row >= 0) mark(static_cast<std::size_t>(row), isSelected);
    // The change and the rows it views exist only during this call, so an observer must read
    // `announcedChange()` inside its handler and not keep the pointer. The cache is marked stale
    // before the signal so that `ids()` read from a handler already includes the change.
    const Change change{isSelected, rows};
    announced_ = &change;
    idsStale_ = true;
    // Published even when nothing changed, as an assignment would be.
    emit idsChanged();
    announced_ = nullptr;
}

void LargeFileSelection::followList(const LargeFileRows* list) {
    list_ = list;
    // Marks belong to places in the old list and mean nothing in the new one, so they start at
    // zero. The empty span then has the ids in the unlisted set matched against the new rows by
    // id.
    marks_.assign(list_ ? list_->size() : 0, 0);
    markedCount_ = 0;
    rowsByIDStale_ = true;
    listChanged({});
}

LargeFileSelection::HashCounts::Table::const_iterator LargeFileSelection::HashCounts::find(const Table& table,
                                                                                           std::uint32_t hash) {
    // Gives the entry of `hash` or, if there is none, the place where inserting it keeps the table
    // sorted. Callers therefore have to compare the hash before using the entry.
    return std::ranges::lower_bound(table, hash, {}, &Table::value_type::first);
}

std::uint32_t LargeFileSelection::HashCounts::count(std::uint32_t hash) const {
    const auto& table = tableOf(hash);
    const auto found = find(table, hash);
    return found == table.end() || found->first != hash ? 0 : found->second;
}

std::uint32_t LargeFileSelection::HashCounts::add(std::uint32_t hash) {
    auto& table = tableOf(hash);
    const auto found = find(table, hash);
    if (found != table.end() && found->first == hash)
        return ++table[static_cast<std::size_t>(found - table.begin())].second;
    table.emplace(found, hash, 1);
    return 1;
}

std::uint32_t LargeFileSelection::HashCounts::take(std::uint32_t hash) {
    auto& table = tableOf(hash);
    const auto found = find(table, hash);
    if (found == table.end() || found->first != hash) return 0;
    auto& rows = table[static_cast<std::size_t>(found - table.begin())].second;
    // An entry goes when its count reaches zero, so stored counts are at least one. A result of 0
    // means either that the last row left or that the hash was not there.
    if (--rows > 0) return rows;
    table.erase(found);
    return 0;
}

std::size_t LargeFileSelection::HashCounts::assign(std::vector<std::uint32_t> hashes) {
    // Sorted once and laid out table by table, each table in order: no
    // entry moves twice.
    std::ranges::sort(hashes);
    for (auto& table : tables_) table.clear();
    std::size_t shared = 0;
    for (std::size_t at = 0; at < hashes.size();) {
        std::size_t end = at + 1;
        while (end < hashes.size() && hashes[end] == hashes[at]) ++end;
        tableOf(hashes[at]).emplace_back(hashes[at], static_cast<std::uint32_t>(end - at));
        if (end - at > 1) ++shared;
        at = end;
    }
    return shared;
}

std::size_t LargeFileSelection::HashCounts::largestTable() const {
    std::size_t largest = 0;
    for (const auto& table : tables_) largest = std::max(largest, table.size());
    return largest;
}

void LargeFileSelection::countRowWithHash(std::uint32_t hash, bool comes) {
    if (comes) {
        // Only the steps between one and two rows change the number of shared hashes: going from 1
        // to 2 adds one, from 2 to 1 takes it back, and a third row with the same hash changes
        // nothing.
        if (rowsWithHash_.add(hash) == 2) ++sharedHashes_;
        return;
    }
    if (rowsWithHash_.take(hash) == 1) --sharedHashes_;
}

void LargeFileSelection::hashEveryRow() {
    ++recountsOfEveryRow_;
    hashedRows_ = list_ ? list_->size() : 0;
    std::vector<std::uint32_t> hashes(hashedRows_);
    for (std::size_t row = 0; row < hashedRows_; ++row) hashes[row] = list_->idHashAt(row);
    sharedHashes_ = rowsWithHash_.assign(std::move(hashes));
}

void LargeFileSelection::listWillChange() {
    markedBefore_.clear();
    rowsByIDStale_ = true;
    if (markedCount_ == 0) return;
    markedBefore_.reserve(markedCount_);
    // Has to run while the list still holds the old rows, because the ids are read from it and
    // copied. The entries come out in ascending row order, which the described form of
    // `listChanged` relies on to match them with the removed places in one pass.
    for (std::size_t row = 0; row < marks_.size(); ++row)
        if (marks_[row]) markedBefore_.emplace_back(static_cast<int>(row), (*list_)[row].id);
}

void LargeFileSelection::listChanged(std::span<const int> previousRows) {
    // The ids picked stay as they were: a row that leaves keeps its id
    // picked among the unlisted ones, an arriving row whose id is picked
    // takes its mark.
    static const LargeFileRows none;
    // A missing list is treated as one without rows, so all marked ids end up unlisted. Nothing is
    // published and the cached set is left alone, since the set of picked ids is the same before
    // and after.
    const auto& rows = list_ ? *list_ : none;
    std::vector<char> marks(rows.size(), 0);
    std::size_t count = 0;
    // An arrival may also carry the id of a row that was picked and stays.
    std::unordered_set<std::string_view> pickedBefore;
    if (previousRows.size() == rows.size() && !markedBefore_.empty() &&
        std::ranges::any_of(previousRows, [](int before) { return before < 0; }))
        for (const auto& entry : markedBefore_) pickedBefore.insert(entry.second);
    const auto arrive = [&](std::size_t row) {
        if (unlisted_.empty() && pickedBefore.empty()) return;
        if (unlisted_.contains(rows[row].id) || pickedBefore.contains(rows[row].id)) {
            marks[row] = 1;
            ++count;
        }
    };
    if (previousRows.size() == rows.size()) {
        std::vector<char> kept(marks_.size(), 0);
        hashEveryRow();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const int before = previousRows[row];
            if (before < 0 || before >= static_cast<int>(marks_.size()) || !marks_[before]) continue;
            marks[row] = 1;
            kept[before] = 1;
            ++count;
        }
        // Ids of marked rows that did not survive become unlisted before the arrivals are looked
        // at, so a row that left and came back as an arrival finds its id there and is marked
        // again.
        for (const auto& [before, id] : markedBefore_)
            if (!kept[before]) unlisted_.insert(id);
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (previousRows[row] < 0) arrive(row);
    } else {
        // Without a usable map of old places, every marked id is first treated as unlisted and
        // each row is then matched by id as if it had just arrived.
        hashEveryRow();
        for (auto& entry : markedBefore_) unlisted_.insert(std::move(entry.second));
        for (std::size_t row = 0; row < rows.size(); ++row) arrive(row);
    }
    markedBefore_.clear();
    // Restores the split between the two stores. If rows 2 and 5 share a picked id and only row 5
    // leaves, its id was put among the unlisted ones above and is taken out here because row 2
    // still carries it.
    for (std::size_t row = 0; row < rows.size() && !unlisted_.empty(); ++row)
        if (marks[row]) unlisted_.erase(rows[row].id);
    marks_ = std::move(marks);
    markedCount_ = count;
    rowsByIDStale_ = true;
}

void LargeFileSelection::listChanged(std::size_t beforeCount, std::span<const std::size_t> removed,
                                     std::span<const std::size_t> inserted,
                                     std::span<const std::uint32_t> removedHashes) {
    const std::size_t now = list_ ? list_->size() : 0;
    const auto ascendingBelow = [](std::span<const std::size_t> places, std::size_t count) {
        for (std::size_t k = 0; k < places.size(); ++k)
            if (places[k] >= count || (k > 0 && places[k - 1] >= places[k])) return false;
        return true;
    };
    // The shortcut is taken only when the description fits both the marks and the hash counts: 10
    // rows with 2 removed and 3 inserted must now be 11. The removed count is checked before the
    // subtraction, which would otherwise wrap around. Anything else is turned into a map of old
    // places, or an empty one, and handled by the other overload.
    if (!list_ || marks_.size() != beforeCount || hashedRows_ != beforeCount || removed.size() > beforeCount ||
        removedHashes.size() != removed.size() || beforeCount - removed.size() + inserted.size() != now ||
        !ascendingBelow(removed, beforeCount) || !ascendingBelow(inserted, now)) {
        previousLargeFileRows(beforeCount, now, removed, inserted, previousRows_);
        listChanged(previousRows_);
        return;
    }
    // The marks move with their rows where they stand, a run of them at a
    // time: a row that left takes its mark with it (its id stays picked
    // among the unlisted ones), and an arrival takes a mark when its id is
    // picked, as an unlisted id or the id of a marked row that stays. No
    // walk of every row, and no list of where each row stood.
    const auto& rows = *list_;
    std::size_t count = markedCount_;
    std::unordered_set<std::string_view> staying;
    if (!markedBefore_.empty() && (!removed.empty() || !inserted.empty())) {
        std::vector<std::string_view> leaving;
        std::size_t next = 0;
        // Both sequences ascend, so one cursor over `removed` is enough. With places 1 and 4
        // removed and rows 1 and 3 marked, the id of row 1 is leaving and the count drops by one,
        // while the id of row 3 is staying.
        for (const auto& [row, id] : markedBefore_) {
            const auto at = static_cast<std::size_t>(row);
            while (next < removed.size() && removed[next] < at) ++next;
            if (next < removed.size() && removed[next] == at) {
                leaving.push_back(id);
                --count;
            } else {
                staying.insert(id);
            }
        }
        // An id that another marked row still carries must not become unlisted as well. `staying`
        // is complete only after the loop above, hence the second pass.
        for (const auto id : leaving)
            if (!staying.contains(id)) unlisted_.emplace(id);
    }
    // The hashes of removed rows come from the caller because those rows are no longer in the
    // list; those of arrivals are read from the list as it is now.
    for (const auto hash : removedHashes) countRowWithHash(hash, false);
    for (const auto row : inserted) countRowWithHash(rows.idHashAt(row), true);
    hashedRows_ = now;
    // Removals come first because `removed` counts places in the old list, while `inserted` counts
    // places in the new one.
    eraseAtSortedPlaces(marks_, removed);
    // An arrival takes a mark when its id is picked; the ids it takes over
    // leave the unlisted ones only once every arrival is marked, so that a
    // second arrival with the same id is marked too.
    const bool anyPicked = !unlisted_.empty() || !staying.empty();
    insertAtSortedPlaces(marks_, inserted, [&](std::size_t row) -> char {
        if (!anyPicked) return 0;
        const auto& id = rows[row].id;
        if (!unlisted_.contains(id) && !staying.contains(id)) return 0;
        ++count;
        return 1;
    });
    if (anyPicked)
        for (const auto row : inserted)
            if (marks_[row]) unlisted_.erase(rows[row].id);
    // The views in `staying` point into these saved ids, so they can be cleared only once the
    // arrivals have been marked.
    markedBefore_.clear();
    markedCount_ = count;
    rowsByIDStale_ = true;
}

std::vector<int> previousLargeFileRowsByID(const LargeFileRows& before, const LargeFileRows& now) {
    std::vector<int> previous(now.size(), -1);
    std::unordered_map<std::string_view, int> rowByID;
    rowByID.reserve(before.size());
    // `emplace` leaves an existing entry alone, which is what makes the first row of a repeated id
    // win. Several rows of `now` with that id all get the same place: {a, b, a} followed by {a, c,
    // a} gives {0, -1, 0}.
    for (std::size_t row = 0; row < before.size(); ++row) rowByID.emplace(before[row].id, static_cast<int>(row));
    for (std::size_t row = 0; row < now.size(); ++row) {
        const auto found = rowByID.find(now[row].id);
        if (found != rowByID.end()) previous[row] = found->second;
    }
    return previous;
}

std::vector<int> previousLargeFileRows(const LargeFileRows& before, const LargeFileRows& now) {
    std::vector<int> previous(now.size(), -1);
    const bool inOrder = matchLargeFileRowsInOrder(
        before, now, [&](std::size_t row, std::size_t was) { previous[row] = static_cast<int>(was); });
    // When the walk fails, `previous` holds only partial matches, so it is dropped and the answer
    // is built afresh by id.
    return inOrder ? previous : previousLargeFileRowsByID(before, now);
}

void previousLargeFileRows(std::size_t beforeCount, std::size_t nowCount, std::span<const std::size_t> removed,
                           std::span<const std::size_t> inserted, std::vector<int>& previous) {
    previous.clear();
    if (removed.size() > beforeCount || beforeCount - removed.size() + inserted.size() != nowCount) return;
    assignWithRoom(previous, nowCount, -1);
    std::size_t before = 0;
    std::size_t nextRemoved = 0;
    std::size_t nextInserted = 0;
    // `before` is the next old row not yet accounted for; inserted rows keep -1 and do not advance
    // it. With 4 rows, place 1 removed and place 0 inserted, the result is {-1, 0, 2, 3}.
    for (std::size_t row = 0; row < nowCount; ++row) {
        if (nextInserted < inserted.size() && inserted[nextInserted] == row) {
            ++nextInserted;
            continue;
        }
        // A loop rather than a single test, so that a run of neighbouring removed rows is skipped
        // in one go.
        while (nextRemoved < removed.size() && removed[nextRemoved] == before) {
            ++nextRemoved;
            ++before;
        }
        // Lengths can agree while the places do not, for instance when an inserted place is
        // repeated. The old rows then run out early, and the empty result tells the caller to
        // match by id.
        if (before >= beforeCount) {
            previous.clear();
            return;
        }
        previous[row] = static_cast<int>(before++);
    }
}

void ScanSelection::removeAll() {
    setCacheIDs({});
    setDevToolIDs({});
    setSimulatorIDs({});
    setSimulatorRuntimeIDs({});
    setArtifactIDs({});
}

void LargeFileDuplicateIndex::reset() {
    setIndex(DuplicateIndex::empty());
    setIsChecking(false);
}

void LargeFileDuplicateIndex::beginChecking() {
    // The old index is dropped before the flag goes up, so observers of the flag do not meet
    // results of an earlier check.
    setIndex(DuplicateIndex::empty());
    setIsChecking(true);
}

void LargeFileDuplicateIndex::cancelChecking() {
    // The index is left as it stands, which is empty if nothing was set since `beginChecking`.
    setIsChecking(false);
}

void LargeFileDuplicateIndex::finish(DuplicateIndex index) {
    // The result is in place before the flag drops, so an observer that reacts to the end of the
    // check can read it straight away.
    setIndex(std::move(index));
    setIsChecking(false);
}

void LargeFileDuplicateIndex::removeFiles(const IDSet& ids) {
    if (ids.empty() || index().isEmpty()) return;
    setIndex(index().removing(ids));
}

}  // namespace vantorel
