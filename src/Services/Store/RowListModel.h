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
};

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
        if (splice_.old) return static_cast<int>(splice_.shownNew + splice_.old->size() - splice_.oldFrom);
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
        for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
            if (keep[last]) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !keep[first - 1]) --first;
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    // Inserts each run of arriving rows at once. The rows already shown
    // appear in `rows` in their order, so the run before the next of them
    // is everything up to its first occurrence. The new list is put in
    // place whole and the old one kept aside while the runs are announced:
    // inserting each run into the shown list would shift its tail once a
    // run, and a batch scattered through a long sorted list has as many
    // runs as rows. Until the last run is in, the list shown is the new
    // list's rows up to the last one announced, then the old rows after it.
    void insertRowsOf(const std::vector<Row>& rows) {
        auto old = std::move(rows_);
        auto oldIDs = std::move(ids_);
        rows_ = rows;
        ids_.clear();
        ids_.reserve(rows.size());
        for (const auto& row : rows) ids_.emplace_back(idOf(row));
        splice_ = {&old, 0, 0};
        for (std::size_t i = 0; i < rows.size();) {
            const auto at = splice_.oldFrom;
            if (at < oldIDs.size() && oldIDs[at] == ids_[i]) {
                const bool changed = !(old[at] == rows_[i]);
                splice_.shownNew = ++i;
                splice_.oldFrom = at + 1;
                if (changed) {
                    const auto index = this->index(static_cast<int>(i - 1));
                    emit dataChanged(index, index);
                }
                continue;
            }
            std::size_t end = i + 1;
            if (at < oldIDs.size())
                while (end < rows.size() && !(ids_[end] == oldIDs[at])) ++end;
            else
                end = rows.size();
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            splice_.shownNew = end;
            endInsertRows();
            i = end;
        }
        splice_ = {};
    }

    // Announces the arrivals the caller named, without comparing a row: the
    // rows that stay are moved over from the old list, and only the
    // arrivals are copied. Announced as `insertRowsOf` does, run by run over
    // the old list kept aside. False, with nothing changed, when the
    // positions cannot describe `rows`.
    bool insertKnownRows(const std::vector<Row>& rows, const std::vector<std::size_t>& inserted) {
        if (rows_.size() + inserted.size() != rows.size() || inserted.back() >= rows.size()) return false;
        for (std::size_t k = 1; k < inserted.size(); ++k)
            if (inserted[k - 1] >= inserted[k]) return false;
        auto old = std::move(rows_);
        auto oldIDs = std::move(ids_);
        rows_.clear();
        rows_.reserve(rows.size());
        ids_.clear();
        ids_.reserve(rows.size());
        splice_ = {&old, 0, 0};
        std::size_t next = 0;
        for (std::size_t i = 0; i < rows.size();) {
            if (next < inserted.size() && inserted[next] == i) {
                std::size_t end = i + 1;
                for (++next; next < inserted.size() && inserted[next] == end; ++next) ++end;
                for (std::size_t k = i; k < end; ++k) {
                    rows_.push_back(rows[k]);
                    ids_.emplace_back(idOf(rows[k]));
                }
                beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
                splice_.shownNew = end;
                endInsertRows();
                i = end;
                continue;
            }
            const auto at = splice_.oldFrom;
            rows_.push_back(std::move(old[at]));
            ids_.push_back(std::move(oldIDs[at]));
            splice_.oldFrom = at + 1;
            splice_.shownNew = ++i;
        }
        splice_ = {};
        return true;
    }

    const Row& shownRow(std::size_t at) const {
        if (!splice_.old || at < splice_.shownNew) return rows_[at];
        return (*splice_.old)[at - splice_.shownNew + splice_.oldFrom];
    }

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
    // Set only while `insertRowsOf` announces its runs.
    struct Splice {
        const std::vector<Row>* old = nullptr;
        std::size_t shownNew = 0;
        std::size_t oldFrom = 0;
    } splice_;
};

}  // namespace vantorel
