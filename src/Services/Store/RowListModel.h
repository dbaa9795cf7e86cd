#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <algorithm>
#include <string>
#include <vector>

namespace vantorel {

// A result list as the screens bind to it. Replacing the rows changes only
// what changed: a row that stays where it was is updated in place, rows
// that leave or arrive are removed or inserted, and only a reordering
// resets the model, so a view keeps its scroll position and selection.
//
// Each kind of list is a model of its own with a `Role` enum (Q_ENUM) that
// starts with the roles every list shares; the names the views read are
// that enum's keys without "Role" ("RowIdRole" is `model.rowId`), and
// `data()` answers the one role asked from the row it holds.
class StoreListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum CommonRole { RowIdRole = Qt::UserRole + 1, TitleRole, SizeBytesRole };

    int count() const { return rowCount(); }
    // Built from the model's `Role` enum; a model without one fails at once.
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    using QAbstractListModel::QAbstractListModel;
};

// What a change made where the list stands did to it, when the one who
// changed it knows: rows that left (positions in the old list, ascending),
// rows that arrived (positions in the new list, ascending; applied after
// the removals) and rows that changed (positions in the new list). Nothing
// moved, and every other row is as it was.
struct RowChanges {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> changed;
    std::vector<std::size_t> inserted;
    // Whether the removals and insertions turn a list of `before` rows into
    // one of `now`.
    bool fits(std::size_t before, std::size_t now) const {
        return removed.size() <= before && before - removed.size() + inserted.size() == now;
    }
};

// Arrivals announced run by run, front to back, after the new list has
// been taken over whole: until the last run is in, the views see the new
// list up to the last run announced, then the rows that were there before,
// which the new list holds further down, past the arrivals not yet
// announced. Inserting a run at a time into a long list would move every
// row below it once per run.
struct ArrivalSplice {
    // The arrivals' places in the new list (ascending), how many are
    // announced, the rows from the top shown from the new list, and the
    // length of the list before.
    const std::vector<std::size_t>* inserted = nullptr;
    std::size_t announced = 0;
    std::size_t shownNew = 0;
    std::size_t oldCount = 0;

    bool isAnnouncing() const { return inserted != nullptr; }
    std::size_t shownCount() const { return oldCount + announced; }
    // Where the row the views see at `at` stands in the new list.
    std::size_t rowAt(std::size_t at) const {
        if (!inserted || at < shownNew) return at;
        // The row that stood `old` rows from the top of the old list sits
        // below the k arrivals for which `inserted[k] - k <= old`.
        const std::size_t old = at - announced;
        std::size_t low = 0;
        std::size_t high = inserted->size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if ((*inserted)[middle] - middle <= old)
                low = middle + 1;
            else
                high = middle;
        }
        return old + low;
    }
    // Announces the runs of `arrivals` through the model's insertion
    // signals (`begin(first, last)`, then `end()`), and is done.
    template <typename Begin, typename End>
    void announce(const std::vector<std::size_t>& arrivals, std::size_t countBefore, Begin begin, End end) {
        *this = {&arrivals, 0, 0, countBefore};
        for (std::size_t next = 0; next < arrivals.size();) {
            const std::size_t first = arrivals[next];
            std::size_t last = next + 1;
            while (last < arrivals.size() && arrivals[last] == arrivals[last - 1] + 1) ++last;
            shownNew = first;
            begin(static_cast<int>(first), static_cast<int>(arrivals[last - 1]));
            announced = last;
            shownNew = arrivals[last - 1] + 1;
            end();
            next = last;
        }
        *this = {};
    }
};

// Calls `remove(first, last)` for every run of places that `keep` leaves
// out, from the bottom of the list up, so that each run's places are still
// those of the list as it was.
template <typename Keep, typename Remove>
void forEachLeftOutRun(const Keep& keep, Remove remove) {
    for (int last = static_cast<int>(keep.size()) - 1; last >= 0;) {
        if (keep[last]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keep[first - 1]) --first;
        remove(first, last);
        last = first - 1;
    }
}

template <typename Row>
std::string rowID(const Row& row);

// A row's id as the list model compares it. Rows that hold their id answer
// a reference, so comparing a new list with the shown one allocates nothing.
template <typename Row>
struct RowIDOf {
    static std::string get(const Row& row) { return rowID(row); }
};

template <typename Row>
class RowListModel : public StoreListModel {
public:
    explicit RowListModel(QObject* parent = nullptr) : StoreListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        if (splice_.isAnnouncing()) return static_cast<int>(splice_.shownCount());
        return static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
        return field(shownRow(static_cast<std::size_t>(index.row())), role == Qt::DisplayRole ? TitleRole : role);
    }

    const std::vector<Row>& rows() const { return rows_; }

    void setRows(const std::vector<Row>& rows) {
        const int before = rowCount();
        if (!applyWithoutReset(rows)) {
            beginResetModel();
            rows_ = rows;
            ids_.clear();
            ids_.reserve(rows.size());
            for (const auto& row : rows) ids_.emplace_back(idOf(row));
            endResetModel();
        }
        if (rowCount() != before) emit countChanged();
    }

    // Replaces every row at once: for a list that starts over rather than
    // changes, such as a new scan's report.
    void resetRows(const std::vector<Row>& rows) {
        const int before = rowCount();
        beginResetModel();
        rows_ = rows;
        ids_.clear();
        ids_.reserve(rows.size());
        for (const auto& row : rows) ids_.emplace_back(idOf(row));
        endResetModel();
        if (rowCount() != before) emit countChanged();
    }

    // The same result as `setRows` for a change whose effect is known,
    // without comparing every row.
    void applyChanges(const std::vector<Row>& rows, const RowChanges& changes) {
        const int before = rowCount();
        const auto& removed = changes.removed;
        for (std::size_t end = removed.size(); end > 0;) {
            std::size_t first = end - 1;
            while (first > 0 && removed[first - 1] + 1 == removed[first]) --first;
            const auto from = static_cast<int>(removed[first]);
            const auto to = static_cast<int>(removed[end - 1]);
            if (to >= rowCount()) return setRows(rows);
            beginRemoveRows({}, from, to);
            rows_.erase(rows_.begin() + from, rows_.begin() + to + 1);
            ids_.erase(ids_.begin() + from, ids_.begin() + to + 1);
            endRemoveRows();
            end = first;
        }
        if (!changes.inserted.empty() && !insertKnownRows(rows, changes.inserted)) return setRows(rows);
        if (rows_.size() != rows.size()) return setRows(rows);
        for (const auto at : changes.changed) {
            if (at >= rows.size()) continue;
            rows_[at] = rows[at];
            ids_[at] = idOf(rows[at]);
            const auto changed = index(static_cast<int>(at));
            emit dataChanged(changed, changed);
        }
        if (rowCount() != before) emit countChanged();
    }

protected:
    // The one value of the row that `role` names; none for a role the
    // model does not have.
    virtual QVariant field(const Row& row, int role) const = 0;

private:
    static decltype(auto) idOf(const Row& row) { return RowIDOf<Row>::get(row); }

    // Whether the ids of `rows` are `ids` with some left out, order kept.
    static bool rowsAreSubsequenceOf(const std::vector<Row>& rows, const std::vector<std::string>& ids) {
        std::size_t at = 0;
        for (const auto& id : ids)
            if (at < rows.size() && idOf(rows[at]) == id) ++at;
        return at == rows.size();
    }

    // Whether `ids` are the ids of `rows` with some left out, order kept.
    static bool idsAreSubsequenceOf(const std::vector<std::string>& ids, const std::vector<Row>& rows) {
        std::size_t at = 0;
        for (const auto& row : rows)
            if (at < ids.size() && ids[at] == idOf(row)) ++at;
        return at == ids.size();
    }

    bool sameIDs(const std::vector<Row>& rows) const {
        if (rows.size() != ids_.size()) return false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(idOf(rows[i]) == ids_[i])) return false;
        return true;
    }

    bool applyWithoutReset(const std::vector<Row>& rows) {
        if (sameIDs(rows)) {
            // The usual case while a scan measures: the same rows, some changed.
        } else if (ids_.size() >= rows.size() && rowsAreSubsequenceOf(rows, ids_)) {
            removeRowsMissingFrom(rows);
        } else if (idsAreSubsequenceOf(ids_, rows)) {
            insertRowsOf(rows);
        } else {
            return false;
        }
        updateChangedRows(rows);
        return true;
    }

    void removeRowsMissingFrom(const std::vector<Row>& kept) {
        std::vector<bool> keep(rows_.size(), false);
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (at < kept.size() && ids_[i] == idOf(kept[at])) keep[i] = true, ++at;
        forEachLeftOutRun(keep, [&](int first, int last) {
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
            endRemoveRows();
        });
    }

    // Inserts the arriving rows where `rows` has them. The rows already
    // shown appear in `rows` in their order, so one walk over both lists
    // finds the arrivals; what changed in the rows that stay is announced
    // afterwards, by `updateChangedRows`.
    void insertRowsOf(const std::vector<Row>& rows) {
        std::vector<std::size_t> inserted;
        inserted.reserve(rows.size() - ids_.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (at < ids_.size() && idOf(rows[i]) == ids_[at])
                ++at;
            else
                inserted.push_back(i);
        }
        if (!inserted.empty()) insertKnownRows(rows, inserted);
    }

    // Announces the arrivals the caller named, without comparing a row. The
    // list is merged where it stands, from the back, so each row that stays
    // moves once and only the arrivals are copied: a new list built beside
    // the old one would touch fresh memory for every row on every change,
    // and a batch scattered through a long sorted list is the usual case
    // while a scan publishes. The runs are then announced front to back;
    // until the last is in, `shownRow` maps what the views see onto the
    // merged list. False, with nothing changed, when the positions cannot
    // describe `rows`.
    bool insertKnownRows(const std::vector<Row>& rows, const std::vector<std::size_t>& inserted) {
        if (rows_.size() + inserted.size() != rows.size() || inserted.back() >= rows.size()) return false;
        for (std::size_t k = 1; k < inserted.size(); ++k)
            if (inserted[k - 1] >= inserted[k]) return false;
        const std::size_t oldCount = rows_.size();
        // Grown by half again at least, so a list that grows by many small
        // changes is not moved to fresh memory each time.
        if (rows_.capacity() < rows.size()) rows_.reserve(std::max(rows.size(), rows_.capacity() * 3 / 2));
        // The arrivals are copied onto the end (rows need not have a default
        // value to fill the new places with), then taken aside to be merged.
        for (const auto at : inserted) rows_.push_back(rows[at]);
        std::vector<Row> arrivals;
        arrivals.reserve(inserted.size());
        for (auto at = oldCount; at < rows_.size(); ++at) arrivals.push_back(std::move(rows_[at]));
        ids_.resize(rows.size());
        std::size_t from = oldCount;
        for (std::size_t next = inserted.size(); next > 0; --next) {
            const std::size_t to = inserted[next - 1];
            // The rows that stay after this arrival move up by the arrivals
            // still to place before them.
            for (std::size_t write = from + next - 1; write > to; --write) {
                rows_[write] = std::move(rows_[--from]);
                ids_[write] = std::move(ids_[from]);
            }
            rows_[to] = std::move(arrivals[next - 1]);
            ids_[to] = idOf(rows_[to]);
        }
        splice_.announce(
            inserted, oldCount, [&](int first, int last) { beginInsertRows({}, first, last); },
            [&] { endInsertRows(); });
        return true;
    }

    const Row& shownRow(std::size_t at) const { return rows_[splice_.rowAt(at)]; }

    void updateChangedRows(const std::vector<Row>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows_[i] == rows[i]) continue;
            rows_[i] = rows[i];
            const auto changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed);
        }
    }

    std::vector<std::string> ids_;
    std::vector<Row> rows_;
    // Set only while `insertKnownRows` announces its runs.
    ArrivalSplice splice_;
};

}  // namespace vantorel
