#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "Services/EverythingElse/EverythingElseMapLayout.h"

namespace vantorel::everythingElse {

// One displayed tile as the undrawn item over it reads it.
struct TileRow {
    QString id;
    QString title;
    QString sizeText;
    QString groupName;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool opensPanel = true;  // the System Data remainder of an unfinished map opens nothing
    bool hasMenu = false;
    bool isHighlighted = false;
    bool isOpen = false;

    QString accessibleName() const {
        return title + QStringLiteral(", ") + sizeText + QStringLiteral(", ") + groupName;
    }
    bool operator==(const TileRow&) const = default;
};

// The displayed tiles, by id: a new layout removes, moves, inserts and
// changes rows; hover and open change one row. Never a reset.
class EverythingElseTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The map owns its tiles")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SizeTextRole,
        GroupNameRole,
        AccessibleNameRole,
        TileXRole,
        TileYRole,
        TileWidthRole,
        TileHeightRole,
        OpensPanelRole,
        HasMenuRole,
        IsHighlightedRole,
        IsOpenRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // The rows of a layout; `isComplete` says whether the System Data tile
    // is a tile like the others or the map's empty remainder.
    static std::vector<TileRow> rowsFor(const EverythingElseMapLayout& layout, bool isComplete);

    void apply(std::vector<TileRow> rows);
    // Sets the highlight and open flags, one dataChanged per row that changes.
    void mark(const std::optional<std::string>& highlighted, const std::optional<std::string>& opened);

    const std::vector<TileRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<TileRow> rows_;
    std::optional<std::string> highlighted_;
    std::optional<std::string> opened_;
};

}  // namespace vantorel::everythingElse
