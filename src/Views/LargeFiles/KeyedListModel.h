#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Services/Store/MadeOnPool.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Services/Store/RowListModel.h"
#include "Utilities/SortedPlaces.h"

namespace vantorel::LargeFiles {

// A list model over rows that carry a key (see `keyOf`). A new list is applied as
// removals and insertions while the rows that stay keep their order, with
// one `dataChanged` per row whose content changed; it resets only when the
// caller says the order itself is new (or the stayers were re-ordered).
//
// A row's key may be a view into something the row points to (a file's
// id), so that neither the rows nor the index copy it; the key→row index is
// made when first asked for after a change, not on every change.
// A row's key: its `key()`, or its `key` when the row holds it.
template <typename Row>
decltype(auto) keyOf(const Row& row) {
    if constexpr (requires { row.key(); })
        return row.key();
    else
        return (row.key);
}

// Whether two rows' keys are views into the same thing, told without
// reading the keys, when the row can tell (`keySource`): reading a key that
// is a view follows a pointer, a cache miss per row over a long list.
template <typename Row>
bool keysShareSource(const Row& a, const Row& b) {
    if constexpr (requires { a.keySource(); })
        return a.keySource() == b.keySource();
    else
        return false;
}

template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using Key = std::remove_cvref_t<decltype(keyOf(std::declval<const Row&>()))>;
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        if (splice_.isAnnouncing()) return static_cast<int>(splice_.shownCount());
        return static_cast<int>(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }
    int rowOf(std::string_view key) const {
        if (indexIsStale_) reindex();
        const auto it = rowByKey_.find(Key(key));
        return it == rowByKey_.end() ? -1 : it->second;
    }

    // `oldRows`, when the caller knows it, gives for each new row where it
    // stands in the list shown now (-1 for an arrival), so the change is
    // found without looking a key up.
    void apply(std::vector<Row> rows, bool reset, const std::vector<int>* oldRows = nullptr) {
        if (!reset && rows.size() == rows_.size() &&
            std::equal(rows.begin(), rows.end(), rows_.begin(),
                       [](const Row& a, const Row& b) { return keyOf(a) == keyOf(b); })) {
            for (std::size_t k = 0; k < rows.size(); ++k) updateRow(static_cast<int>(k), std::move(rows[k]));
            return;
        }
        if (!reset && applyAsRemovalsAndInsertions(rows, oldRows)) return;
        beginResetModel();
        // The rows replaced are kept for their memory (see `spareRows`).
        auto replaced = std::exchange(rows_, std::move(rows));
        if (replaced.capacity() > spareRows_.capacity()) {
            replaced.clear();
            std::swap(replaced, spareRows_);
        }
        indexIsStale_ = true;
        endResetModel();
        warmRowsFor(rows_.size());
    }

    // An empty list with room for `count` rows, in the memory of a list
    // replaced before, for the caller to fill and `apply`: a new order over
    // 100,000 rows then writes memory already in place, not fresh memory.
    std::vector<Row> spareRows(std::size_t count) {
        takeWarmedRows();
        auto rows = std::move(spareRows_);
        spareRows_ = {};
        rows.clear();
        if (rows.capacity() < count) rows.reserve(roomToGrow(count));
        return rows;
    }

    // Follows a new list of `oldRows.size()` rows without making the rows
    // that stay: `oldRows[k]` tells where the new row `k` stands in the list
    // shown now (-1 for an arrival). A row that stays is taken over and
    // brought up to date by `refresh(row, k)`, which may answer whether the
    // row changed as shown (then a row it leaves alone is neither copied nor
    // compared: over a long list, writing every row back cost more than the
    // change); only an arrival is made, by `make(k)`. `stays(row, k)` confirms that a row shown now is the new
    // row `k`; when one is not, or the rows that stay changed order, the
    // new list is made whole and applied as `apply` would. A caller that
    // knows every row that stays shows as it did (`staysAsShown`) has no
    // row refreshed: over a long list, reading every row again cost more
    // than the change.
    template <typename Make, typename Refresh, typename Stays>
    void follow(const std::vector<int>& oldRows, Make make, Refresh refresh, Stays stays, bool staysAsShown = false) {
        if (staysAsShown && oldRows.size() > rows_.size() && followArrivals(oldRows, make, stays)) return;
        auto& kept = keptScratch_;
        kept.assign(rows_.size(), 0);
        int last = -1;
        bool fits = true;
        for (std::size_t k = 0; k < oldRows.size() && fits; ++k) {
            const int at = oldRows[k];
            if (at < 0) continue;
            fits = at > last && at < static_cast<int>(rows_.size()) && stays(rows_[at], k);
            if (fits) kept[at] = 1;
            last = at;
        }
        if (!fits) {
            std::vector<Row> rows;
            rows.reserve(oldRows.size());
            for (std::size_t k = 0; k < oldRows.size(); ++k) rows.push_back(make(k));
            apply(std::move(rows), false);
            return;
        }
        removeRowsNotKept(kept);
        // Now the rows shown are the stayers, in order.
        std::vector<int> changed;
        const auto takeOver = [&](Row& row, std::size_t k) {
            if constexpr (std::is_same_v<std::invoke_result_t<Refresh&, Row&, std::size_t>, bool> &&
                          requires { row.keySource(); }) {
                const void* source = row.keySource();
                if (refresh(row, k)) changed.push_back(static_cast<int>(k));
                if (row.keySource() != source) indexIsStale_ = true;
            } else {
                const Row before = row;
                refresh(row, k);
                if constexpr (std::is_same_v<Key, std::string_view>)
                    if (!keysShareSource(row, before) && keyOf(row).data() != keyOf(before).data())
                        indexIsStale_ = true;
                if (!(row == before)) changed.push_back(static_cast<int>(k));
            }
        };
        if (rows_.size() == oldRows.size()) {
            if (!staysAsShown)
                for (std::size_t k = 0; k < rows_.size(); ++k) takeOver(rows_[k], k);
            announceChanged(changed);
            return;
        }
        // Made in the memory of the list replaced last time: fresh memory
        // for 100,000 rows costs more than filling it.
        auto rows = spareRows(oldRows.size());
        std::vector<std::size_t> inserted;
        std::size_t stayer = 0;
        for (std::size_t k = 0; k < oldRows.size(); ++k) {
            if (oldRows[k] < 0) {
                inserted.push_back(k);
                rows.push_back(make(k));
                continue;
            }
            rows.push_back(std::move(rows_[stayer++]));
            if (!staysAsShown) takeOver(rows.back(), k);
        }
        showWithArrivals(std::move(rows), inserted);
        announceChanged(changed);
    }

    // `follow` where rows only arrive and every row shown now stays as it
    // is shown: each row that stays is confirmed as it is copied to the new
    // list, in one pass over the list rather than one to confirm and one to
    // copy. False, with nothing changed, when a row shown now leaves or is
    // not the one the caller places there.
    template <typename Make, typename Stays>
    bool followArrivals(const std::vector<int>& oldRows, Make& make, Stays& stays) {
        auto rows = spareRows(oldRows.size());
        // Kept for its memory, taken out while its signals run.
        auto inserted = std::move(insertedScratch_);
        inserted.clear();
        std::size_t stayer = 0;
        for (std::size_t k = 0; k < oldRows.size(); ++k) {
            const int at = oldRows[k];
            if (at < 0) {
                inserted.push_back(k);
                rows.push_back(make(k));
                continue;
            }
            if (static_cast<std::size_t>(at) != stayer || !stays(rows_[stayer], k)) break;
            rows.push_back(rows_[stayer++]);
        }
        if (rows.size() != oldRows.size() || stayer != rows_.size()) {
            rows.clear();
            spareRows_ = std::move(rows);
            insertedScratch_ = std::move(inserted);
            return false;
        }
        showWithArrivals(std::move(rows), inserted);
        insertedScratch_ = std::move(inserted);
        return true;
    }

    // `follow` for a caller that knows which rows leave and which arrive,
    // every row that stays showing as it is shown, in its order: the rows
    // at `removed` (places in the list shown now, ascending) leave, and
    // `make(k)` arrives at each of `inserted` (places in the new list,
    // ascending). The rows that stay move where they stand, each run of
    // them once, and no row is read or made again: finding where every row
    // stood and copying every row to a new list cost a long list more than
    // the change. False, with nothing changed, when the places do not fit
    // the list shown.
    template <typename Make>
    bool splice(const std::vector<std::size_t>& removed, const std::vector<std::size_t>& inserted, Make make) {
        const std::size_t shown = rows_.size();
        if (removed.size() > shown || (!removed.empty() && removed.back() >= shown)) return false;
        const std::size_t now = shown - removed.size() + inserted.size();
        if (!inserted.empty() && inserted.back() >= now) return false;
        for (std::size_t k = 1; k < removed.size(); ++k)
            if (removed[k - 1] >= removed[k]) return false;
        for (std::size_t k = 1; k < inserted.size(); ++k)
            if (inserted[k - 1] >= inserted[k]) return false;
        removeRuns(removed);
        if (inserted.empty()) return true;
        const std::size_t kept = rows_.size();
        if (rows_.capacity() < now) rows_.reserve(roomToGrow(now));
        insertAtSortedPlaces(rows_, inserted, make);
        indexIsStale_ = true;
        splice_.announce(
            inserted, kept, [&](int first, int last) { beginInsertRows({}, first, last); }, [&] { endInsertRows(); });
        return true;
    }

    // `rows` shown in place of the rows shown now, which stay among them in
    // order: the rows at `inserted` are announced as arrivals, and the list
    // replaced is kept for its memory.
    void showWithArrivals(std::vector<Row>&& rows, const std::vector<std::size_t>& inserted) {
        const std::size_t oldCount = rows_.size();
        spareRows_ = std::exchange(rows_, std::move(rows));
        spareRows_.clear();
        warmRowsFor(rows_.size());
        indexIsStale_ = true;
        splice_.announce(
            inserted, oldCount, [&](int first, int last) { beginInsertRows({}, first, last); },
            [&] { endInsertRows(); });
    }

    // Replaces one row in place (a tick); nothing for an unknown key.
    template <typename Change>
    void changeRow(std::string_view key, Change change) {
        changeRowAt(rowOf(key), change);
    }
    // The same for the row at `k`; nothing for a row outside the list.
    template <typename Change>
    void changeRowAt(int k, Change change) {
        if (k < 0 || k >= static_cast<int>(rows_.size())) return;
        Row row = rows_[k];
        change(row);
        updateRow(k, std::move(row));
    }

    // The same for the rows at `at` (ascending, each in the list), with one
    // `dataChanged` for each run of neighbouring rows that changed: a
    // selection of every row is announced in a few signals, not one per row.
    // `change` is given the row and its place in `at`.
    template <typename Change>
    void changeRowsAt(const std::vector<int>& at, Change change) {
        // Kept for its memory (taken out while its signals run): a tick of
        // every row changes 100,000.
        auto changed = std::move(changedScratch_);
        changed.clear();
        changed.reserve(at.size());
        for (std::size_t n = 0; n < at.size(); ++n) {
            const int k = at[n];
            if (k < 0 || k >= static_cast<int>(rows_.size())) continue;
            Row row = rows_[k];
            change(row, n);
            if (row == rows_[k]) continue;
            rows_[k] = std::move(row);
            changed.push_back(k);
        }
        announceChanged(changed);
        changedScratch_ = std::move(changed);
    }

protected:
    // The row the views see at `at`, also while arrivals are announced.
    const Row& shownRow(std::size_t at) const { return rows_[splice_.rowAt(at)]; }

    void updateRow(int k, Row row) {
        const bool changed = !(row == rows_[k]);
        // A key that views what the row points to must be indexed again
        // when the row now points to another copy of it.
        if constexpr (std::is_same_v<Key, std::string_view>)
            if (keyOf(row).data() != keyOf(rows_[k]).data()) indexIsStale_ = true;
        rows_[k] = std::move(row);
        if (changed) emit dataChanged(index(k), index(k));
    }

    std::vector<Row> rows_;

private:
    // One `dataChanged` for each run of neighbouring rows among `changed`
    // (ascending): a selection of every row is announced in a few signals,
    // not one per row.
    void announceChanged(const std::vector<int>& changed) {
        for (std::size_t next = 0; next < changed.size();) {
            std::size_t end = next + 1;
            while (end < changed.size() && changed[end] == changed[end - 1] + 1) ++end;
            emit dataChanged(index(changed[next]), index(changed[end - 1]));
            next = end;
        }
    }

    // Removes, in runs from the bottom, the rows shown whose `kept` is 0.
    void removeRowsNotKept(const std::vector<char>& kept) {
        forEachLeftOutRun(kept, [&](int first, int last) {
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            endRemoveRows();
        });
        indexIsStale_ = true;
    }

    // Removes the rows at `removed` (ascending), in runs from the bottom.
    void removeRuns(const std::vector<std::size_t>& removed) {
        for (std::size_t end = removed.size(); end > 0;) {
            std::size_t first = end - 1;
            while (first > 0 && removed[first - 1] + 1 == removed[first]) --first;
            const auto from = static_cast<std::ptrdiff_t>(removed[first]);
            const auto to = static_cast<std::ptrdiff_t>(removed[end - 1]);
            beginRemoveRows({}, static_cast<int>(from), static_cast<int>(to));
            rows_.erase(rows_.begin() + from, rows_.begin() + to + 1);
            endRemoveRows();
            end = first;
        }
        if (!removed.empty()) indexIsStale_ = true;
    }

    // Where each new row stands now, from the caller or the index; false
    // when the rows that stay changed order (or a position is wrong).
    bool findOldRows(const std::vector<Row>& rows, const std::vector<int>* given, std::vector<int>& oldRows) const {
        if (given && given->size() == rows.size()) {
            oldRows = *given;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const int at = oldRows[k];
                if (at >= static_cast<int>(rows_.size()) || (at >= 0 && !(keyOf(rows_[at]) == keyOf(rows[k]))))
                    return findOldRows(rows, nullptr, oldRows);
            }
            return true;
        }
        oldRows.resize(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) oldRows[k] = rowOf(keyOf(rows[k]));
        return true;
    }

    bool applyAsRemovalsAndInsertions(std::vector<Row>& rows, const std::vector<int>* given) {
        std::vector<int> oldRows;
        if (!findOldRows(rows, given, oldRows)) return false;
        std::vector<char> stays(rows_.size(), 0);
        int last = -1;
        for (const int at : oldRows) {
            if (at < 0) continue;
            if (at <= last) return false;
            last = at;
            stays[at] = 1;
        }

        removeRowsNotKept(stays);
        if (std::ranges::all_of(oldRows, [](int at) { return at >= 0; })) {
            for (std::size_t k = 0; k < rows.size(); ++k) updateRow(static_cast<int>(k), std::move(rows[k]));
        } else {
            insertArrivals(rows, oldRows);
        }
        indexIsStale_ = true;
        return true;
    }

    // The rows that stay are those shown now, in order; the new list is
    // taken over whole and its arrivals announced as an `ArrivalSplice`.
    void insertArrivals(std::vector<Row>& rows, const std::vector<int>& oldRows) {
        std::vector<int> changed;
        std::vector<std::size_t> inserted;
        std::size_t stayer = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (oldRows[k] < 0) {
                inserted.push_back(k);
                continue;
            }
            if (!(rows[k] == rows_[stayer])) changed.push_back(static_cast<int>(k));
            ++stayer;
        }
        const std::size_t oldCount = rows_.size();
        rows_ = std::move(rows);
        splice_.announce(
            inserted, oldCount, [&](int first, int last) { beginInsertRows({}, first, last); },
            [&] { endInsertRows(); });
        for (const int k : changed) emit dataChanged(index(k), index(k));
    }

    void reindex() const {
        rowByKey_.clear();
        rowByKey_.reserve(rows_.size());
        for (int k = 0; k < static_cast<int>(rows_.size()); ++k) rowByKey_.emplace(keyOf(rows_[k]), k);
        indexIsStale_ = false;
    }

    // A long list's spare rows are made again on a worker when the list
    // outgrows them, so that the next change does not wait for fresh memory.
    void warmRowsFor(std::size_t count) {
        if (count < warmedFromCount || spareRows_.capacity() >= count + count / 16) return;
        warmedRows_.start([room = roomToGrow(count)] { return touchedVector<Row>(room); });
    }
    void takeWarmedRows() {
        auto warmed = warmedRows_.takeIfReady();
        if (!warmed) return;
        // Whichever of the two is let go is freed on a worker.
        if (warmed->capacity() > spareRows_.capacity()) std::swap(*warmed, spareRows_);
        releaseOnPool(std::make_shared<std::vector<Row>>(std::move(*warmed)));
    }

    // Kept for their memory only, between calls of `follow` and
    // `changeRowsAt`.
    std::vector<char> keptScratch_;
    std::vector<int> changedScratch_;
    std::vector<std::size_t> insertedScratch_;
    std::vector<Row> spareRows_;
    MadeOnPool<std::vector<Row>> warmedRows_;
    mutable std::unordered_map<Key, int> rowByKey_;
    mutable bool indexIsStale_ = true;
    // Set only while `insertArrivals` announces its runs.
    ArrivalSplice splice_;
};

}  // namespace vantorel::LargeFiles
