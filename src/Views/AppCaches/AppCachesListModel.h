#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppCachesListPlan.h"
#include "Models/CacheItem.h"

namespace vantorel::AppCaches {

// The rows of the application-caches list, in the order of the list plan.
// A new plan changes the rows where it can (removals, insertions, changed
// rows) and resets only when the order itself changed; a selection change
// updates the rows it touches and nothing else.
class AppCachesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application-caches view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ExplanationRole,
        FormattedSizeRole,
        SafetyLevelRole,
        IsSelectedRole,
        IsFromLastScanRole,
        IsMetadataPendingRole,
        DetailCaptionRole,
        ReinstallBadgeRole,
        ShowsUncommittedChangesRole,
        IsUserOverrideRole,
        AppNameRole,
        BundleIDRole,
        FolderNameRole,
        IconSourceRole,
    };
    Q_ENUM(Role)

    // What a row shows beyond its finding; the view model supplies it.
    struct RowState {
        bool isSelected = false;
        bool isMetadataPending = false;
        bool isUserOverride = false;
        QString detailCaption;
        bool operator==(const RowState&) const = default;
    };

    struct Row {
        Entry entry;
        CacheItem item;
        RowState state;
    };

    explicit AppCachesListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    // The row of a finding's id, or -1.
    int rowOf(const std::string& id) const;

    // Takes the rows of a new plan.
    void apply(std::vector<Row> rows);
    // Works the state of every row out again and tells the views about the
    // rows whose state changed; `ids` limits the pass to those findings.
    using StateOf = std::function<RowState(const Row&)>;
    void refreshStates(const StateOf& stateOf, const std::set<std::string>* ids = nullptr);

private:
    void reindex();
    bool applyAsRemovalsAndInsertions(std::vector<Row>& rows);
    void updateRow(int k, Row row);

    std::vector<Row> rows_;
    std::unordered_map<std::string, int> rowByID_;
};

}  // namespace vantorel::AppCaches
