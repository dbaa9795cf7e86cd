#pragma once

#include <QAbstractListModel>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantorel::LargeFiles {

// A list model over rows that carry a `key`. A new list is applied as
// removals and insertions while the rows that stay keep their order, with
// one `dataChanged` per row whose content changed; it resets only when the
// caller says the order itself is new (or the stayers were re-ordered).
template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }
    int rowOf(const std::string& key) const {
        const auto it = rowByKey_.find(key);
        return it == rowByKey_.end() ? -1 : it->second;
    }

    void apply(std::vector<Row> rows, bool reset) {
        if (!reset && rows.size() == rows_.size() &&
            std::equal(rows.begin(), rows.end(), rows_.begin(),
                       [](const Row& a, const Row& b) { return a.key == b.key; })) {
            for (std::size_t k = 0; k < rows.size(); ++k) updateRow(static_cast<int>(k), std::move(rows[k]));
            return;
        }
        if (!reset && applyAsRemovalsAndInsertions(rows)) return;
        beginResetModel();
        rows_ = std::move(rows);
        reindex();
        endResetModel();
    }

    // Replaces one row in place (a tick); nothing for an unknown key.
    template <typename Change>
    void changeRow(const std::string& key, Change change) {
        const int k = rowOf(key);
        if (k < 0) return;
        Row row = rows_[k];
        change(row);
        updateRow(k, std::move(row));
    }

protected:
    void updateRow(int k, Row row) {
        const bool changed = !(row == rows_[k]);
        rows_[k] = std::move(row);
        if (changed) emit dataChanged(index(k), index(k));
    }

    std::vector<Row> rows_;

private:
    bool applyAsRemovalsAndInsertions(std::vector<Row>& rows) {
        std::unordered_set<std::string> incoming;
        incoming.reserve(rows.size());
        for (const auto& row : rows) incoming.insert(row.key);
        std::vector<std::string> staying;
        for (const auto& row : rows_)
            if (incoming.contains(row.key)) staying.push_back(row.key);
        std::size_t next = 0;
        for (const auto& row : rows)
            if (next < staying.size() && staying[next] == row.key) ++next;
        if (next != staying.size()) return false;

        for (int k = static_cast<int>(rows_.size()) - 1; k >= 0;) {
            if (incoming.contains(rows_[k].key)) {
                --k;
                continue;
            }
            int first = k;
            while (first > 0 && !incoming.contains(rows_[first - 1].key)) --first;
            beginRemoveRows({}, first, k);
            rows_.erase(rows_.begin() + first, rows_.begin() + k + 1);
            endRemoveRows();
            k = first - 1;
        }
        const std::unordered_set<std::string> stayingKeys(staying.begin(), staying.end());
        const int count = static_cast<int>(rows.size());
        for (int k = 0; k < count; ++k) {
            if (stayingKeys.contains(rows[k].key)) {
                updateRow(k, std::move(rows[k]));
                continue;
            }
            int last = k;
            while (last + 1 < count && !stayingKeys.contains(rows[last + 1].key)) ++last;
            beginInsertRows({}, k, last);
            rows_.insert(rows_.begin() + k, std::make_move_iterator(rows.begin() + k),
                         std::make_move_iterator(rows.begin() + last + 1));
            endInsertRows();
            k = last;
        }
        reindex();
        return true;
    }

    void reindex() {
        rowByKey_.clear();
        rowByKey_.reserve(rows_.size());
        for (int k = 0; k < static_cast<int>(rows_.size()); ++k) rowByKey_.emplace(rows_[k].key, k);
    }

    std::unordered_map<std::string, int> rowByKey_;
};

}  // namespace vantorel::LargeFiles
