/*
 * Presents the leftovers to Qt as one flat list whose rows are slots pointing into the pool or the
 * headers. show() installs a new order and chooses between a full reset and a change signal per
 * differing row; setPoolSelected() alters one tick without a new order. The latter finds its row
 * through `rowOfPool_`, the reverse of `order_`, which show() rebuilds on both of its paths.
 */
#include "LeftoverListModel.h"

namespace vantorel::Uninstaller {

LeftoverListModel::LeftoverListModel(QObject* parent) : QAbstractListModel(parent) {}

int LeftoverListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

QVariant LeftoverListModel::data(const QModelIndex& index, int role) const {
    // Turns away stale or foreign indices before rowAt(), which reads the vectors without a bounds
    // check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rowAt(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case RowIDRole:
        return QString::fromStdString(row.id);
    case KindRole:
        return row.kind;
    case LocationRole:
        return row.location;
    case HelpRole:
        return row.help;
    case SymbolRole:
        return row.symbol;
    case SizeTextRole:
        return row.sizeText;
    case IsSelectedRole:
        return row.isSelected;
    case IsFromLastScanRole:
        return row.isFromLastScan;
    case IsFirstSectionRole:
        return row.isFirstSection;
    case PathRole:
        return row.path;
    }
    return {};
}

QHash<int, QByteArray> LeftoverListModel::roleNames() const {
    return {
        {RowIDRole, "rowID"},
        {KindRole, "kind"},
        {TitleRole, "title"},
        {LocationRole, "location"},
        {HelpRole, "help"},
        {SymbolRole, "symbol"},
        {SizeTextRole, "sizeText"},
        {IsSelectedRole, "isSelected"},
        {IsFromLastScanRole, "isFromLastScan"},
        {IsFirstSectionRole, "isFirstSection"},
        {PathRole, "path"},
    };
}

int LeftoverListModel::rowOf(const std::string& id) const {
    for (std::size_t k = 0; k < order_.size(); ++k)
        if (rowAt(k).id == id) return static_cast<int>(k);
    return -1;
}

void LeftoverListModel::show(std::optional<std::vector<Row>> pool, std::vector<Row> headers, std::vector<Slot> order) {
    // Run only once `pool_` and `order_` hold their new values. An order of header, pool row 2,
    // pool row 0 over three pool rows gives 2, -1, 1.
    const auto placePool = [&] {
        rowOfPool_.assign(pool_.size(), -1);
        for (std::size_t k = 0; k < order_.size(); ++k)
            if (!order_[k].isHeader) rowOfPool_[static_cast<std::size_t>(order_[k].index)] = static_cast<int>(k);
    };
    // The same rows in the same places: only the rows that differ change.
    bool sameIDs = order == order_;
    const auto idOf = [&](const Slot& slot) -> const std::string& {
        return slot.isHeader ? headers[static_cast<std::size_t>(slot.index)].id
                             : (pool ? *pool : pool_)[static_cast<std::size_t>(slot.index)].id;
    };
    // Equal slots only prove equal indices; a new pool may hold other leftovers at the same
    // places, so the ids are compared too.
    for (std::size_t k = 0; sameIDs && k < order.size(); ++k) sameIDs = idOf(order[k]) == rowAt(k).id;
    if (!sameIDs) {
        beginResetModel();
        if (pool) pool_ = std::move(*pool);
        headers_ = std::move(headers);
        order_ = std::move(order);
        placePool();
        endResetModel();
        return;
    }
    // Collected before anything is moved in, while rowAt() still returns the old rows. Without a
    // new pool, only headers can differ.
    std::vector<int> changedRows;
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const auto slot = order_[k];
        const auto index = static_cast<std::size_t>(slot.index);
        const Row& next = slot.isHeader ? headers[index] : pool ? (*pool)[index] : pool_[index];
        if (!(next == rowAt(k))) changedRows.push_back(static_cast<int>(k));
    }
    if (pool) pool_ = std::move(*pool);
    headers_ = std::move(headers);
    placePool();
    // Signalled after all members are replaced, so a view that reads data() in response gets the
    // new values.
    for (const int row : changedRows) {
        const auto at = index(row);
        emit dataChanged(at, at);
    }
}

void LeftoverListModel::setPoolSelected(std::size_t index, bool isSelected) {
    if (index >= pool_.size()) return;
    auto& row = pool_[index];
    if (row.isSelected == isSelected) return;
    row.isSelected = isSelected;
    const int shown = rowOfPool_[index];
    // A pool row outside the shown order keeps its new tick, but there is no row to signal.
    if (shown < 0) return;
    const auto at = this->index(shown);
    emit dataChanged(at, at, {IsSelectedRole});
}

}  // namespace vantorel::Uninstaller
