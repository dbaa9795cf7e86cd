#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "Views/Overview/OverviewRules.h"

namespace vantorel::overview {

// The storage segments the analyzer lists and maps: those with bytes, in
// bar order, each with its size texts and bubble diameter. Changes row by
// row (insertions, removals, changed rows); never resets.
class OverviewSegmentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the overview view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        LabelRole,
        ColorRole,
        SizeTextRole,
        ShareTextRole,
        DiameterRole,
        SymbolRole,
        NoteRole,
    };
    Q_ENUM(Role)

    struct Row {
        BarSegment segment;
        QString sizeText;
        QString shareText;
        double diameter = 0;
        QString note;  // what the segment leaves out, as its overview row says
        bool operator==(const Row&) const = default;
    };

    explicit OverviewSegmentListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    // The visible rows of these segments over a volume of `totalBytes`.
    static std::vector<Row> visibleRows(const std::vector<BarSegment>& segments, int64_t totalBytes);
    void apply(std::vector<Row> rows);

private:
    std::vector<Row> rows_;
};

}  // namespace vantorel::overview
