/*
 * Turns a map layout into list rows and hands them to the views as row-level changes, so the items
 * over surviving tiles stay alive. rowsFor builds plain rows, apply edits the held rows step by
 * step until they follow the new list, and data serves them by role. The highlighted and opened
 * ids are kept apart from the rows: mark stores them and apply stamps them on incoming rows, so
 * both flags outlast a change of layout.
 */
#include "Views/EverythingElse/EverythingElseTileModel.h"

#include <QSet>
#include <algorithm>

#include "Services/Store/RowListModel.h"
#include "Utilities/Formatting.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

std::vector<TileRow> EverythingElseTileModel::rowsFor(const EverythingElseMapLayout& layout, bool isComplete) {
    std::vector<TileRow> rows;
    rows.reserve(layout.tiles.size());
    for (const auto& tile : layout.tiles) {
        TileRow row;
        row.id = QString::fromStdString(tile.id());
        row.title = EverythingElseStyle::title(tile.item);
        row.sizeText = QString::fromStdString(formatStorageBytes(tile.item.bytes));
        row.groupName = EverythingElseStyle::name(tile.item.group);
        row.x = tile.rect.x;
        row.y = tile.rect.y;
        row.width = tile.rect.width;
        row.height = tile.rect.height;
        row.opensPanel = isComplete || tile.item.group != EverythingElseGroup::systemData;
        row.hasMenu = std::holds_alternative<EverythingElseItem::Folder>(tile.item.kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

void EverythingElseTileModel::apply(std::vector<TileRow> rows) {
    // The flags must be set before the comparisons below, since TileRow equality covers them: an
    // unstamped row would differ from the held one and switch its highlight off.
    for (auto& row : rows) {
        row.isHighlighted = highlighted_ && row.id == QString::fromStdString(*highlighted_);
        row.isOpen = opened_ && row.id == QString::fromStdString(*opened_);
    }
    // Rows whose tile is gone leave first, from the end, a run at a time.
    QSet<QString> incoming;
    incoming.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) incoming.insert(row.id);
    std::vector<bool> stays(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) stays[i] = incoming.contains(rows_[i].id);
    // The indexes in stays date from before any removal. Going from the end keeps them right:
    // erasing rows 4 to 5 leaves rows 1 to 2 where they were.
    forEachLeftOutRun(stays, [&](int first, int last) {
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    });
    // Tells rows to move from rows to insert. It is not updated in the loop, so a new id that
    // occurs twice is inserted twice.
    QSet<QString> kept;
    kept.reserve(qsizetype(rows_.size()));
    for (const auto& row : rows_) kept.insert(row.id);
    // After step i, rows_ agrees with rows from 0 to i. Held A, B, C and new C, A, D: B has
    // already left, C moves from 1 to 0, A then matches at 1, and D is inserted at 2.
    for (int i = 0; i < int(rows.size()); ++i) {
        if (i < int(rows_.size()) && rows_[i].id == rows[i].id) {
            if (!(rows_[i] == rows[i])) {
                rows_[i] = rows[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        if (!kept.contains(rows[i].id)) {
            // New tiles side by side come in as one run: the views over
            // the list make their items in one go.
            int end = i + 1;
            while (end < int(rows.size()) && !kept.contains(rows[size_t(end)].id)) ++end;
            beginInsertRows({}, i, end - 1);
            rows_.insert(rows_.begin() + i, rows.begin() + i, rows.begin() + end);
            endInsertRows();
            // The loop's own increment then lands on end, the first row after the run.
            i = end - 1;
            continue;
        }
        const auto found =
            std::find_if(rows_.begin() + i, rows_.end(), [&](const TileRow& r) { return r.id == rows[i].id; });
        if (found == rows_.end()) {
            // An id the new layout names twice: its second tile is new.
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, rows[i]);
            endInsertRows();
            continue;
        }
        const int from = int(found - rows_.begin());
        // Position i holds another id, so from is greater than i and the row moves up, where Qt
        // takes the target row itself as the destination.
        beginMoveRows({}, from, from, {}, i);
        auto moved = std::move(*found);
        rows_.erase(found);
        rows_.insert(rows_.begin() + i, std::move(moved));
        endMoveRows();
        // The moved row still has its old contents. The change is reported after endMoveRows, when
        // index(i) names its new place.
        if (!(rows_[i] == rows[i])) {
            rows_[i] = rows[i];
            emit dataChanged(index(i), index(i));
        }
    }
}

void EverythingElseTileModel::mark(const std::optional<std::string>& highlighted,
                                   const std::optional<std::string>& opened) {
    // Stored even when no row matches, so a later apply can flag a tile that arrives then.
    highlighted_ = highlighted;
    opened_ = opened;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const bool isHighlighted = highlighted && rows_[i].id == QString::fromStdString(*highlighted);
        const bool isOpen = opened && rows_[i].id == QString::fromStdString(*opened);
        if (rows_[i].isHighlighted == isHighlighted && rows_[i].isOpen == isOpen) continue;
        rows_[i].isHighlighted = isHighlighted;
        rows_[i].isOpen = isOpen;
        emit dataChanged(index(i), index(i), {IsHighlightedRole, IsOpenRole});
    }
}

int EverythingElseTileModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant EverythingElseTileModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid, out-of-range and child indexes before rows_ is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case SizeTextRole:
        return row.sizeText;
    case GroupNameRole:
        return row.groupName;
    case AccessibleNameRole:
        return row.accessibleName();
    case TileXRole:
        return row.x;
    case TileYRole:
        return row.y;
    case TileWidthRole:
        return row.width;
    case TileHeightRole:
        return row.height;
    case OpensPanelRole:
        return row.opensPanel;
    case HasMenuRole:
        return row.hasMenu;
    case IsHighlightedRole:
        return row.isHighlighted;
    case IsOpenRole:
        return row.isOpen;
    default:
        return {};
    }
}

QHash<int, QByteArray> EverythingElseTileModel::roleNames() const {
    // QML delegates bind to these strings, so a renamed one breaks them at run time, not at
    // compile time.
    return {{IdRole, "tileID"},
            {TitleRole, "title"},
            {SizeTextRole, "sizeText"},
            {GroupNameRole, "groupName"},
            {AccessibleNameRole, "accessibleName"},
            {TileXRole, "tileX"},
            {TileYRole, "tileY"},
            {TileWidthRole, "tileWidth"},
            {TileHeightRole, "tileHeight"},
            {OpensPanelRole, "opensPanel"},
            {HasMenuRole, "hasMenu"},
            {IsHighlightedRole, "isHighlighted"},
            {IsOpenRole, "isOpen"}};
}

}  // namespace vantorel::everythingElse
