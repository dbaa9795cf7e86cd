#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "Views/Overview/OverviewRules.h"

namespace vantorel::overview {

// The rows of the overview's categories card, always the five categories in
// their fixed order. A new set of contents changes only the rows that
// differ; the rows themselves never come or go.
class OverviewCategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the overview view model")

public:
    enum Role {
        CategoryRole = Qt::UserRole + 1,
        NameRole,
        SymbolRole,
        TileColorRole,
        StatusRole,
        IsShimmeringRole,
        ShowsReviewBadgeRole,
        TrailingRole,
        ShareTextRole,
        SizeTextRole,
        IsSizeSecondaryRole,
        HelpRole,
        AccessibleNameRole,
        NoteRole,
    };
    Q_ENUM(Role)

    explicit OverviewCategoryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<CategoryRowContent>& rows() const { return rows_; }
    // Takes five rows in category order.
    void apply(std::vector<CategoryRowContent> rows);

    // The trailing element's name as QML reads it.
    static QString trailingName(RowTrailing trailing);

private:
    std::vector<CategoryRowContent> rows_;
};

}  // namespace vantorel::overview
