#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Services/Store/RowListModel.h"

namespace vantorel::LargeFiles {

// A list model over rows that carry a `key`. A new list is applied as
// removals and insertions while the rows that stay keep their order, with
// one `dataChanged` per row whose content changed; it resets only when the
// caller says the order itself is new (or the stayers were re-ordered).
//
// A row's key may be a view into something the row shares (a file's id),
// so that neither the rows nor the index copy it; the key→row index is
// made when first asked for after a change, not on every change.
template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using Key = std::remove_cvref_t<decltype(std::declval<const Row&>().key)>;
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
                       [](const Row& a, const Row& b) { return a.key == b.key; })) {
            for (std::size_t k = 0; k < rows.size(); ++k) updateRow(static_cast<int>(k), std::move(rows[k]));
            return;
        }
        if (!reset && applyAsRemovalsAndInsertions(rows, oldRows)) return;
        beginResetModel();
        rows_ = std::move(rows);
        indexIsStale_ = true;
        endResetModel();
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
        int first = -1;
        int last = -1;
        const auto announce = [&] {
            if (first >= 0) emit dataChanged(index(first), index(last));
            first = last = -1;
        };
        for (std::size_t n = 0; n < at.size(); ++n) {
            const int k = at[n];
            if (k < 0 || k >= static_cast<int>(rows_.size())) continue;
            Row row = rows_[k];
            change(row, n);
            if (row == rows_[k]) continue;
            rows_[k] = std::move(row);
            if (k != last + 1) announce();
            if (first < 0) first = k;
            last = k;
        }
        announce();
    }

protected:
    // The row the views see at `at`, also while arrivals are announced.
    const Row& shownRow(std::size_t at) const { return rows_[splice_.rowAt(at)]; }

    void updateRow(int k, Row row) {
        const bool changed = !(row == rows_[k]);
        // A key that views what the row shares must be indexed again when
        // the row now shares another copy of it.
        if constexpr (std::is_same_v<Key, std::string_view>)
            if (row.key.data() != rows_[k].key.data()) indexIsStale_ = true;
        rows_[k] = std::move(row);
        if (changed) emit dataChanged(index(k), index(k));
    }

    std::vector<Row> rows_;

private:
    // Where each new row stands now, from the caller or the index; false
    // when the rows that stay changed order (or a position is wrong).
    bool findOldRows(const std::vector<Row>& rows, const std::vector<int>* given, std::vector<int>& oldRows) const {
        if (given && given->size() == rows.size()) {
            oldRows = *given;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const int at = oldRows[k];
                if (at >= static_cast<int>(rows_.size()) || (at >= 0 && !(rows_[at].key == rows[k].key)))
                    return findOldRows(rows, nullptr, oldRows);
            }
            return true;
        }
        oldRows.resize(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) oldRows[k] = rowOf(rows[k].key);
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

        for (int k = static_cast<int>(rows_.size()) - 1; k >= 0;) {
            if (stays[k]) {
                --k;
                continue;
            }
            int first = k;
            while (first > 0 && !stays[first - 1]) --first;
            beginRemoveRows({}, first, k);
            rows_.erase(rows_.begin() + first, rows_.begin() + k + 1);
            endRemoveRows();
            k = first - 1;
        }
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
        for (int k = 0; k < static_cast<int>(rows_.size()); ++k) rowByKey_.emplace(rows_[k].key, k);
        indexIsStale_ = false;
    }

    mutable std::unordered_map<Key, int> rowByKey_;
    mutable bool indexIsStale_ = true;
    // Set only while `insertArrivals` announces its runs.
    ArrivalSplice splice_;
};

}  // namespace vantorel::LargeFiles
