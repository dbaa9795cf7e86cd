/*
 * Serves the grid's lines to QML and finds the line of a tile by its id. New sets of lines go
 * through the keyed diff, which reports the row changes, and the hash table of tiles is then
 * rebuilt. A change to one line keeps that table unless the line's tile ids differ, in which case
 * the next look-up rebuilds it. The table stores line positions, so it is valid only for the
 * current order of lines.
 */
#include "AppGridLinesModel.h"

#include <QVariantList>
#include <functional>
#include <string_view>

#include "AppListDiff.h"

namespace vantorel::Uninstaller {

AppGridLinesModel::AppGridLinesModel(QObject* parent) : AppListDiffModel(parent) {}

int AppGridLinesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.rows.size());
}

QVariant AppGridLinesModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, out of range or from another model, so the row can be used
    // unchecked below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& line = lines_.rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case LineIDRole:
        return QString::fromStdString(line.id);
    case KindRole:
        return line.kind;
    case CellLinesRole: {
        QVariantList runs;
        // QML gets a list of runs, each a list of cell values, built anew on each read.
        for (const auto& run : line.cellLines) {
            QVariantList cells;
            for (const auto& cell : run) cells.push_back(AppListModel::cellData(*cell));
            runs.push_back(cells);
        }
        return runs;
    }
    case EmptyCellsRole:
        return line.emptyCells;
    case Qt::DisplayRole:
    case NameRole:
        return line.name;
    case DetailRole:
        return line.detail;
    case GroupStateRole:
        return line.groupState;
    case IsSelectableRole:
        return line.isSelectable;
    case GroupRowIDRole:
        return QString::fromStdString(line.groupRowID);
    case NoteTextRole:
        return line.noteText;
    case NoteOpenTitleRole:
        return line.noteOpenTitle;
    case AccessibleNameRole:
        return line.accessibleName;
    }
    return {};
}

QHash<int, QByteArray> AppGridLinesModel::roleNames() const {
    return {
        {LineIDRole, "lineID"},
        {KindRole, "kind"},
        {CellLinesRole, "cellLines"},
        {EmptyCellsRole, "emptyCells"},
        {NameRole, "name"},
        {DetailRole, "detail"},
        {GroupStateRole, "groupState"},
        {IsSelectableRole, "isSelectable"},
        {GroupRowIDRole, "groupRowID"},
        {NoteTextRole, "noteText"},
        {NoteOpenTitleRole, "noteOpenTitle"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void AppGridLinesModel::apply(std::vector<Line> lines) {
    lines_.apply(std::move(lines), diffSignals());
    // Inserted or removed lines shift the positions of those after them, so the whole table is
    // made again.
    indexCells();
}

namespace {
// The index's slots for `cells` tiles: at most half of them taken.
std::size_t cellSlotCount(std::size_t cells) {
    // The size stays a power of two so that size minus one works as a mask: 8 tiles fit in 16
    // slots, 9 need 32.
    std::size_t capacity = 16;
    while (capacity < cells * 2) capacity *= 2;
    return capacity;
}
}  // namespace

void AppGridLinesModel::reserve(std::size_t lineCount, std::size_t cellCount) {
    // A line is known by twice its first tile's place, a tray by one more.
    lines_.reserve(lineCount, 2 * cellCount + 2);
    // The first search that lists every app would otherwise index its
    // tiles in a table twice as large as any before, in memory new to the
    // process, within the keystroke.
    appListReserveTouched(cellSlots_, cellSlotCount(cellCount));
}

// Const because a look-up may have to call it; it writes only the mutable table and its flag.
void AppGridLinesModel::indexCells() const {
    const auto& lines = lines_.rows.items;
    std::size_t cells = 0;
    for (const auto& line : lines)
        for (const auto& run : line.cellLines) cells += run.size();
    const auto capacity = cellSlotCount(cells);
    // Frees each slot while keeping the memory when it already suffices.
    cellSlots_.assign(capacity, CellSlot{});
    const auto mask = capacity - 1;
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (const auto& run : lines[k].cellLines)
            for (const auto& cell : run) {
                const auto hash = cell.idHash();
                // A taken slot sends the tile to the next one, wrapping at the end: with 16 slots,
                // 15 is followed by 0. At least half the slots are free, so the search ends.
                auto at = hash & mask;
                while (cellSlots_[at].line >= 0) at = (at + 1) & mask;
                cellSlots_[at] = {hash, static_cast<int>(k)};
            }
    cellsIndexed_ = true;
}

int AppGridLinesModel::lineOfCell(const std::string& cellID) const {
    // Also covers a look-up before any lines were set: the table then has 16 free slots, and the
    // mask below is valid.
    if (!cellsIndexed_) indexCells();
    // Must be the same hash that AppGridCell takes of its row's id, or no tile would be found.
    const auto hash = std::hash<std::string_view>{}(cellID);
    const auto mask = cellSlots_.size() - 1;
    // A tile's id is in one line at most: the first line holding it whose
    // slot has its hash.
    for (auto at = hash & mask; cellSlots_[at].line >= 0; at = (at + 1) & mask) {
        if (cellSlots_[at].hash != hash) continue;
        const auto line = cellSlots_[at].line;
        // Different ids can share a hash, so the id itself decides; if none matches, probing goes
        // on to the first free slot.
        for (const auto& run : lines_.rows.items[static_cast<std::size_t>(line)].cellLines)
            for (const auto& cell : run)
                if (cell->id == cellID) return line;
    }
    return -1;
}

int AppGridLinesModel::trayLine() const {
    for (std::size_t k = 0; k < lines_.rows.items.size(); ++k)
        if (lines_.rows.items[k].kind == QLatin1String("tray")) return static_cast<int>(k);
    return -1;
}

// The pointers are borrowed from the cells, so they must not be kept past a change of the lines.
std::vector<const AppListModel::Row*> AppGridLinesModel::cells() const {
    std::vector<const AppListModel::Row*> all;
    for (const auto& line : lines_.rows.items)
        for (const auto& run : line.cellLines)
            for (const auto& cell : run) all.push_back(cell.get());
    return all;
}

void AppGridLinesModel::replaceLine(int line, Line changed) {
    auto& kept = lines_.rows.items[static_cast<std::size_t>(line)];
    if (kept == changed) return;
    // The table of tiles holds while the line keeps its tiles' ids.
    const auto ids = [](const Line& of) {
        // The views point into the rows of both lines, so the ids are compared before the new line
        // is moved in.
        std::vector<std::string_view> all;
        for (const auto& run : of.cellLines)
            for (const auto& cell : run) all.emplace_back(cell->id);
        return all;
    };
    // The line keeps its position, so the slots stay right as long as its ids do; even a mere
    // reordering of them counts as a difference.
    if (cellsIndexed_ && ids(kept) != ids(changed)) cellsIndexed_ = false;
    kept = std::move(changed);
    emit dataChanged(index(line), index(line));
}

}  // namespace vantorel::Uninstaller
