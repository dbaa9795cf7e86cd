#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::Uninstaller {

// The rows of the leftovers list: a header per section and a row per
// leftover. A new set of rows with the same identities changes only the
// rows that differ (a tick changes one row); any other change resets.
class LeftoverListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the leftovers view model")

public:
    enum Role {
        RowIDRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        LocationRole,
        HelpRole,
        SymbolRole,
        SizeTextRole,
        IsSelectedRole,
        IsFromLastScanRole,
        IsFirstSectionRole,
        PathRole,
    };
    Q_ENUM(Role)

    struct Row {
        std::string id;
        QString kind;  // "header" or "item"
        QString title;
        QString location;
        QString help;
        QString symbol;
        QString sizeText;
        QString path;
        int64_t sizeBytes = 0;
        bool isSelected = false;
        bool isFromLastScan = false;
        bool isFirstSection = false;
        bool operator==(const Row&) const = default;
    };

    explicit LeftoverListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    int rowOf(const std::string& id) const;
    void apply(std::vector<Row> rows);
    // One row's tick, changed in place.
    void setSelected(int row, bool isSelected);

private:
    std::vector<Row> rows_;
};

}  // namespace vantorel::Uninstaller
