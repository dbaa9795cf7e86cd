#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LeftoverListModel.h"
#include "LeftoversPlan.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/FinderReveal.h"

namespace vantorel::Uninstaller {

// The Leftovers section of the App Uninstaller: the leftovers of apps that
// are gone, current and saved by the last scan, grouped by why they
// matched and sorted by the stored order; the select-all box; and what
// stands in while nothing is listed. Ticks live in the store.
class LeftoversViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::Uninstaller::LeftoverListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString sort READ sort NOTIFY planChanged)
    // 0 none, 1 mixed, 2 all.
    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY planChanged)
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY planChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentStateChanged)

public:
    enum class ContentState { List, Skeleton, Empty };
    Q_ENUM(ContentState)

    explicit LeftoversViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    LeftoverListModel* rows() { return &rows_; }
    const LeftoversPlan& plan() const { return plan_; }
    SortOption sortOption() const;
    QString sort() const;
    int selectAllState() const { return static_cast<int>(plan_.selectAll); }
    bool canSelectAll() const { return plan_.canSelectAll; }
    ContentState contentState() const;

    Q_INVOKABLE void selectSort(const QString& rawValue);
    // A click on a row, its checkbox included: flips a current leftover.
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void toggleSelectAll();
    // A row's right-click menu: its one location with its size.
    Q_INVOKABLE QVariantList menuEntries(int row) const;
    Q_INVOKABLE void triggerMenuEntry(int row, const QString& path) const;

signals:
    void storeChanged();
    void planChanged();
    void contentStateChanged();

private:
    // The store's lists changed: every row's texts and identities anew.
    void relist();
    // The plan and the rows in its order, from the rows already made.
    void rebuild();
    // A new selection: only the rows whose tick changed, and the box.
    void refreshTicks();
    void setTick(std::size_t current, bool isSelected);
    std::vector<ScanRowLocation> locationsOf(int row) const;

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    LeftoversPlan plan_;
    // Each current leftover's identity, row, place in the list and tick;
    // each saved one's row. Made when the store's lists change, so a change
    // of order or a tick formats nothing again.
    std::vector<std::string> currentIDs_;
    std::unordered_map<std::string_view, std::size_t> currentByID_;
    // The rows of a new list, for the list model to take at the next
    // drawing; current leftovers first, then the saved ones.
    std::optional<std::vector<LeftoverListModel::Row>> newRows_;
    std::size_t savedCount_ = 0;
    std::vector<bool> currentTicks_;
    // The A to Z places of the listed leftovers, so that order sorts numbers.
    LeftoverNameRanks nameRanks_;
    std::size_t tickedCount_ = 0;
    // The leftover this model is ticking itself: its selection change is
    // that one row.
    std::optional<std::size_t> toggling_;
    LeftoverListModel rows_;
};

}  // namespace vantorel::Uninstaller
