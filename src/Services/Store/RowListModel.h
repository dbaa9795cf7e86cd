#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <algorithm>
#include <string>
#include <vector>

namespace vantorel {

// A result list as the screens bind to it. Replacing the rows changes only
// what changed: a row that stays where it was is updated in place, rows
// that leave or arrive are removed or inserted, and only a reordering
// resets the model, so a view keeps its scroll position and selection.
class StoreListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIdRole = Qt::UserRole + 1, TitleRole, SizeBytesRole, RowRole };

    int count() const { return rowCount(); }
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    using QAbstractListModel::QAbstractListModel;
};

// The fields a screen reads of one row: "id", "title", "sizeBytes" and
// whatever else the row type offers.
template <typename Row>
QVariantMap describeRow(const Row& row);
template <typename Row>
std::string rowID(const Row& row);

template <typename Row>
class RowListModel final : public StoreListModel {
public:
    explicit RowListModel(QObject* parent = nullptr) : StoreListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
        const QVariantMap fields = describeRow(rows_[index.row()]);
        switch (role) {
            case RowIdRole: return fields.value(QStringLiteral("id"));
            case TitleRole:
            case Qt::DisplayRole: return fields.value(QStringLiteral("title"));
            case SizeBytesRole: return fields.value(QStringLiteral("sizeBytes"));
            case RowRole: return fields;
            default: return {};
        }
    }

    const std::vector<Row>& rows() const { return rows_; }

    void setRows(const std::vector<Row>& rows) {
        const int before = rowCount();
        if (!applyWithoutReset(rows)) {
            beginResetModel();
            rows_ = rows;
            endResetModel();
        }
        if (rowCount() != before) emit countChanged();
    }

private:
    static std::vector<std::string> idsOf(const std::vector<Row>& rows) {
        std::vector<std::string> ids;
        ids.reserve(rows.size());
        for (const auto& row : rows) ids.push_back(rowID(row));
        return ids;
    }

    // Whether `inner` is `outer` with some elements left out, order kept.
    static bool isSubsequence(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
        std::size_t at = 0;
        for (const auto& id : outer)
            if (at < inner.size() && inner[at] == id) ++at;
        return at == inner.size();
    }

    bool applyWithoutReset(const std::vector<Row>& rows) {
        const auto oldIDs = idsOf(rows_);
        const auto newIDs = idsOf(rows);
        if (oldIDs.size() >= newIDs.size() && isSubsequence(newIDs, oldIDs)) {
            removeRowsMissingFrom(newIDs);
        } else if (isSubsequence(oldIDs, newIDs)) {
            insertRowsOf(rows, oldIDs);
        } else {
            return false;
        }
        updateChangedRows(rows);
        return true;
    }

    void removeRowsMissingFrom(const std::vector<std::string>& kept) {
        std::vector<bool> keep(rows_.size(), false);
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (at < kept.size() && rowID(rows_[i]) == kept[at]) keep[i] = true, ++at;
        for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
            if (keep[last]) { --last; continue; }
            int first = last;
            while (first > 0 && !keep[first - 1]) --first;
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    void insertRowsOf(const std::vector<Row>& rows, const std::vector<std::string>& existing) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (at < existing.size() && rowID(rows[i]) == existing[at]) { ++at; continue; }
            const int position = static_cast<int>(i);
            beginInsertRows({}, position, position);
            rows_.insert(rows_.begin() + position, rows[i]);
            endInsertRows();
        }
    }

    void updateChangedRows(const std::vector<Row>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows_[i] == rows[i]) continue;
            rows_[i] = rows[i];
            const auto changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed);
        }
    }

    std::vector<Row> rows_;
};

}  // namespace vantorel
