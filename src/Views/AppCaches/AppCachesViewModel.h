#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "AppCachesListModel.h"
#include "AppCachesListPlan.h"
#include "Services/Cleaning/SafeFirstSelectAll.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::AppCaches {

// The application-caches tab: the list plan over the store's live and saved
// cache findings, the safety chips with their counts, the sort order, the
// safe-first select-all row, what fills the list area when nothing is
// listed, and the rows' actions. The QML only lays these out.
class AppCachesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::PrivilegedHelperPreferenceStore* helperPreferences READ helperPreferences WRITE
                   setHelperPreferences NOTIFY helperPreferencesChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(vantorel::AppCaches::AppCachesListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString filter READ filter NOTIFY planChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY planChanged)
    Q_PROPERTY(int allCount READ allCount NOTIFY planChanged)
    Q_PROPERTY(int safeCount READ safeCount NOTIFY planChanged)
    Q_PROPERTY(int checkFirstCount READ checkFirstCount NOTIFY planChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY planChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY planChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY planChanged)
    Q_PROPERTY(bool showsCleaningOverlay READ showsCleaningOverlay NOTIFY planChanged)
    Q_PROPERTY(QString selectAllTitle READ selectAllTitle NOTIFY selectAllChanged)
    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY selectAllChanged)
    Q_PROPERTY(bool selectAllEnabled READ selectAllEnabled NOTIFY selectAllChanged)
    Q_PROPERTY(QString checkFirstLinkTitle READ checkFirstLinkTitle NOTIFY selectAllChanged)

public:
    // What fills the list area. QML reads enumeration members only when
    // they start with a capital.
    enum class ContentState { List, Scanning, Empty, EmptyFilter };
    Q_ENUM(ContentState)

    explicit AppCachesViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    PrivilegedHelperPreferenceStore* helperPreferences() const { return helperPreferences_; }
    void setHelperPreferences(PrivilegedHelperPreferenceStore* preferences);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    AppCachesListModel* rows() { return &rows_; }

    const ListPlan& plan() const { return plan_; }
    // The stored filter, and the one in effect (safe during a visit).
    SafetyFilter storedFilter() const;
    SafetyFilter effectiveFilter() const;
    SortOption sortOption() const;
    QString filter() const;
    QString sort() const;
    int allCount() const { return plan_.chipCount(SafetyFilter::all); }
    int safeCount() const { return plan_.chipCount(SafetyFilter::safe); }
    int checkFirstCount() const { return plan_.chipCount(SafetyFilter::checkFirst); }
    ContentState contentState() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool showsCleaningOverlay() const;

    // Built once per change of the rows or the selection, not per reader.
    const SafeFirstSelectAll<std::string>& selectAllModel() const;
    QString selectAllTitle() const;
    int selectAllState() const;
    bool selectAllEnabled() const;
    QString checkFirstLinkTitle() const;

    // "Needs secure removal" for a live finding whose first folder is an
    // installer's leftover while the privileged helper is off; else empty.
    QString secureRemovalCaption(const CacheItem& item) const;

    // A chip (or its shortcut) picks a filter: it is stored and ends a visit.
    Q_INVOKABLE void selectFilter(const QString& rawValue);
    Q_INVOKABLE void selectSort(const QString& rawValue);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void selectCheckFirstItems();
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void resetRowToAutomatic(int row);
    Q_INVOKABLE void excludeRow(int row);
    // The row's context menu: maps with "kind" ("action", "submenu",
    // "separator"), "title", "path" (what to pass back) and "entries".
    Q_INVOKABLE QVariantList menuEntries(int row);
    Q_INVOKABLE void triggerMenuEntry(int row, const QString& path);
    // The row's accessibility actions, reached from the keyboard.
    Q_INVOKABLE void revealLargestLocation(int row);
    Q_INVOKABLE void copyRowPaths(int row);

signals:
    void storeChanged();
    void helperPreferencesChanged();
    void isLoadingChanged();
    void planChanged();
    void selectAllChanged();
    // A completed scan brings the first live row to the top, once.
    void scrollToRowRequested(int row);

private:
    void rebuild();
    void refreshRowStates(const std::set<std::string>* ids = nullptr);
    AppCachesListModel::RowState stateOf(const AppCachesListModel::Row& row) const;
    const CacheItem* liveItem(int row) const;
    std::vector<ScanRowMenuEntry> menuOf(int row);
    void applySelectAllChange(const SafeFirstSelectAll<std::string>::Change& change);
    void onScanPhaseChanged();
    void onCacheItemsChanged();
    void forgetHeldRowsGoneFromDisk();
    // The saved rows the plan lists: the store's, and while a rescan runs
    // the rows it has not found again yet.
    const std::vector<CacheItem>& savedRows();

    QPointer<KestroStore> store_;
    QPointer<PrivilegedHelperPreferenceStore> helperPreferences_;
    std::vector<QMetaObject::Connection> connections_;
    bool isLoading_ = false;
    ListPlan plan_;
    AppCachesListModel rows_;
    std::set<std::string> selectedIDs_;
    KestroStore::ScanPhase lastPhase_ = KestroStore::ScanPhase::idle;
    // A rescan empties the store's findings before it finds them again; the
    // list keeps the findings it showed when the scan began, drawn as
    // recorded rows, until live rows replace them or the scan completes.
    std::vector<CacheItem> scanStartItems_;
    std::vector<CacheItem> heldItems_;
    std::vector<CacheItem> heldAndSaved_;
    mutable std::optional<SafeFirstSelectAll<std::string>> selectAll_;
};

}  // namespace vantorel::AppCaches
