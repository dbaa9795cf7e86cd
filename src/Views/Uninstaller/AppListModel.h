#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

#include "AppListDiff.h"
#include "AppListDiffModel.h"

namespace vantorel::Uninstaller {

// The rows of the uninstaller's app list or grid: single apps, suite
// groups and, in the list, the members of an expanded group. A new set of
// rows changes what it can in place (changed rows, rows taken out, rows put
// in, in order) and resets only when the order itself changed.
class AppListModel : public AppListDiffModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the uninstaller's view model")

public:
    enum Role {
        RowIDRole = Qt::UserRole + 1,
        KindRole,
        NameRole,
        BundlePathRole,
        SizeTextRole,
        IsSizePendingRole,
        IsFromLastScanRole,
        IsSelectedRole,
        GroupStateRole,
        DetailRole,
        ActivityRole,
        IsExpandedRole,
        IsSelectableRole,
        AccessibleValueRole,
        CountLineRole,
        FanRole,
        DriveLabelRole,
        IsFromHomebrewRole,
        GroupSpokenNameRole,
    };
    Q_ENUM(Role)

    // One icon of a suite's fan, where it sits at rest and spread apart.
    struct FanSlot {
        QString bundlePath;
        double restAngle = 0;
        double restOffset = 0;
        double spreadAngle = 0;
        double spreadOffset = 0;
        bool isOnTop = false;
        bool operator==(const FanSlot&) const = default;
    };

    struct Row {
        std::string id;
        QString kind;  // "app", "group" or "member"
        QString name;
        QString bundlePath;
        QString sizeText;
        bool isSizePending = false;
        bool isFromLastScan = false;
        bool isSelected = false;
        int groupState = 0;  // none, mixed, all
        QString detail;
        QString activity;
        bool isExpanded = false;
        bool isSelectable = true;
        QString accessibleValue;
        QString countLine;         // a suite's: "4 apps · 1 selected"
        std::vector<FanSlot> fan;  // a suite's, drawn back to front
        QString driveLabel;        // "On Backup" for an app on a drive
        bool isFromHomebrew = false;
        QString groupSpokenName;  // a suite's, for a screen reader: "Studio, 4 apps"
        bool operator==(const Row&) const = default;
    };

    explicit AppListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One row's value for `role`, and all of them by role name, as a cell
    // of the grid's lines carries them.
    static QVariant value(const Row& row, int role);
    static QVariantMap cellData(const Row& row);

    const std::vector<Row>& rows() const { return rows_.rows.items; }
    int rowOf(const std::string& id) const;
    void apply(std::vector<Row> rows);
    // A new set of rows by their keys, each key naming one row for good
    // (until rows are applied by value again): only the rows put in are
    // made, by `make` from their index in `keys`, and kept rows are made
    // again and compared only when `keptMayDiffer`. A keystroke that takes
    // out and puts in hundreds of rows makes only those it puts in.
    template <typename Make>
    void apply(std::vector<std::size_t> keys, const Make& make, bool keptMayDiffer) {
        rows_.apply(std::move(keys), make, appListRemade(make, keptMayDiffer), diffSignals());
    }
    // The same, with each kept row brought to its new value in place by
    // `refresh(k, row)`, which says whether it changed the row.
    template <typename Make, typename Refresh>
    void apply(std::vector<std::size_t> keys, const Make& make, const Refresh& refresh) {
        rows_.apply(std::move(keys), make, refresh, diffSignals());
    }
    // Room for `count` rows under keys below `keyBound`, taken before a
    // change that grows the list.
    void reserve(std::size_t count, std::size_t keyBound) { rows_.reserve(count, keyBound); }
    // One row changed by `change`; signalled only when it differs.
    template <typename Change>
    void update(int row, Change change) {
        if (row < 0 || row >= static_cast<int>(rows_.rows.size())) return;
        auto changed = rows_.rows.items[static_cast<std::size_t>(row)];
        change(changed);
        replaceRow(row, std::move(changed));
    }

private:
    void replaceRow(int row, Row changed);

    AppListKeyedRows<Row> rows_;
};

}  // namespace vantorel::Uninstaller
