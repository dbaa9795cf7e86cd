#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AppListDiff.h"
#include "AppListDiffModel.h"
#include "AppListModel.h"

namespace vantorel::Uninstaller {

// The uninstaller's grid as a list of lines: lines of up to four tiles,
// and under the line holding the open suite, that suite's tray (its
// header, its note and its members in lines of four). Each tile is a row
// value of `AppListModel`; a change of one tile changes its line only.
// One tile: its row, shared by every tile that shows that app or suite the
// same way. A keystroke makes hundreds of lines again, each by taking the
// pointers to its four rows, where copying the rows touched every text of
// each. Two tiles are the same when their rows are, held apart or not.
class AppGridCell {
public:
    AppGridCell() = default;
    explicit AppGridCell(std::shared_ptr<const AppListModel::Row> row)
        : row_(std::move(row)), idHash_(row_ ? std::hash<std::string_view>{}(row_->id) : 0) {}

    const AppListModel::Row& operator*() const { return *row_; }
    const AppListModel::Row* operator->() const { return row_.get(); }
    const AppListModel::Row* get() const { return row_.get(); }
    // The hash of the row's id, taken once with the row.
    std::size_t idHash() const { return idHash_; }
    bool operator==(const AppGridCell& other) const {
        return row_ == other.row_ || (idHash_ == other.idHash_ && row_ && other.row_ && *row_ == *other.row_);
    }

private:
    std::shared_ptr<const AppListModel::Row> row_;
    std::size_t idHash_ = 0;
};

class AppGridLinesModel : public AppListDiffModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the uninstaller's view model")

public:
    enum Role {
        LineIDRole = Qt::UserRole + 1,
        KindRole,
        CellLinesRole,
        EmptyCellsRole,
        NameRole,
        DetailRole,
        GroupStateRole,
        IsSelectableRole,
        GroupRowIDRole,
        NoteTextRole,
        NoteOpenTitleRole,
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    struct Line {
        std::string id;
        QString kind;  // "tiles" or "tray"
        // A line of tiles holds one run of cells, a tray one per line of
        // members; each run is at most four long.
        std::vector<std::vector<AppGridCell>> cellLines;
        // Cells left empty after the last run, so each tile keeps its width.
        int emptyCells = 0;
        // A tray's header: the suite, where it lives and its box.
        QString name;
        QString detail;
        int groupState = 0;
        bool isSelectable = false;
        std::string groupRowID;
        QString noteText;  // the suite's own uninstaller, when listed
        QString noteOpenTitle;
        QString accessibleName;
        bool operator==(const Line&) const = default;
    };

    explicit AppGridLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Line>& lines() const { return lines_.rows.items; }
    void apply(std::vector<Line> lines);
    // A new set of lines by their keys, as `AppListModel` takes rows: each
    // line is made by `makeInto(k, line)` from its index in `keys`, setting
    // every value of the line it is given, and a kept line is made again
    // into a spare line and swapped in when it differs, so lines whose
    // tiles move reuse the storage of the tiles before.
    template <typename MakeInto>
    void apply(std::vector<std::size_t> keys, const MakeInto& makeInto) {
        const auto make = [&](std::size_t k) {
            Line line;
            makeInto(k, line);
            return line;
        };
        lines_.apply(std::move(keys), make, appListRemadeInto(spareLine_, makeInto), diffSignals());
        indexCells();
    }
    // Room for `lineCount` lines holding `cellCount` tiles, and for the
    // index of those tiles, taken before a change that grows the grid.
    void reserve(std::size_t lineCount, std::size_t cellCount);
    // The line holding the tile `cellID`, or -1.
    int lineOfCell(const std::string& cellID) const;
    // The open tray's line, or -1.
    int trayLine() const;
    // Every tile, line by line, trays included.
    std::vector<const AppListModel::Row*> cells() const;
    // One line changed by `change`; signalled only when it differs.
    template <typename Change>
    void update(int line, Change change) {
        if (line < 0 || line >= static_cast<int>(lines_.rows.size())) return;
        auto changed = lines_.rows.items[static_cast<std::size_t>(line)];
        change(changed);
        replaceLine(line, std::move(changed));
    }

private:
    void replaceLine(int line, Line changed);
    void indexCells() const;

    AppListKeyedRows<Line> lines_;
    Line spareLine_;
    // Each tile's line by its id, in a flat table of the ids' hashes and
    // their lines, kept with its room: made again with each new set of
    // lines, so a tick finds it made, and on the next look-up after a
    // line's tiles changed in place.
    struct CellSlot {
        std::size_t hash = 0;
        int line = -1;  // -1: free
    };
    mutable std::vector<CellSlot> cellSlots_;
    mutable bool cellsIndexed_ = false;
};

}  // namespace vantorel::Uninstaller
