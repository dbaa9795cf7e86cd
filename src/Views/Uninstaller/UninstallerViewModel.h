#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "AppGridLinesModel.h"
#include "AppListModel.h"
#include "AppListRules.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/FinderReveal.h"

namespace vantorel::Uninstaller {

// The App Uninstaller tab: its sections and their counts, the apps
// toolbar (sort, search, list or grid), the list and grid rows over the
// app list rules, focus requests from outside, and what fills the apps
// area when nothing is listed. The QML only lays these out.
class UninstallerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY planChanged)
    Q_PROPERTY(QString sortShortName READ sortShortName NOTIFY planChanged)
    Q_PROPERTY(QString sortDisplayName READ sortDisplayName NOTIFY planChanged)
    Q_PROPERTY(QVariantList sortOptions READ sortOptions NOTIFY planChanged)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(vantorel::Uninstaller::AppListModel* listRows READ listRows CONSTANT)
    Q_PROPERTY(vantorel::Uninstaller::AppGridLinesModel* gridRows READ gridRows CONSTANT)
    Q_PROPERTY(QString section READ section NOTIFY frameChanged)
    Q_PROPERTY(bool showsSectionTabs READ showsSectionTabs NOTIFY frameChanged)
    Q_PROPERTY(bool showsTabBar READ showsTabBar NOTIFY frameChanged)
    Q_PROPERTY(bool showsLeftoversTab READ showsLeftoversTab NOTIFY frameChanged)
    Q_PROPERTY(bool showsToolsTab READ showsToolsTab NOTIFY frameChanged)
    Q_PROPERTY(bool showsAppsToolbar READ showsAppsToolbar NOTIFY frameChanged)
    Q_PROPERTY(int appsCount READ appsCount NOTIFY frameChanged)
    Q_PROPERTY(int leftoversCount READ leftoversCount NOTIFY frameChanged)
    Q_PROPERTY(int toolsCount READ toolsCount NOTIFY frameChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY planChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY planChanged)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY planChanged)
    Q_PROPERTY(QString folderMessage READ folderMessage NOTIFY folderMessageChanged)
    Q_PROPERTY(QString folderAlertTitle READ folderAlertTitle CONSTANT)
    Q_PROPERTY(QUrl folderPickerStart READ folderPickerStart CONSTANT)

public:
    // What fills the apps area.
    enum class ContentState { Apps, Waiting, Loading, NoApps, NoMatch, SelfSearch };
    Q_ENUM(ContentState)

    static constexpr const char* viewModeKey = "view.uninstaller.mode";

    explicit UninstallerViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString sort() const;
    QString sortShortName() const;
    QString sortDisplayName() const;
    QVariantList sortOptions() const;
    QString viewMode() const;
    void setViewMode(const QString& mode);
    AppListModel* listRows() { return &listRows_; }
    AppGridLinesModel* gridRows() { return &gridRows_; }

    QString section() const;
    bool showsLeftoversTab() const;
    bool showsToolsTab() const;
    bool isAwaitingFirstAppsScan() const;
    bool showsSectionTabs() const;
    bool showsTabBar() const { return showsLeftoversTab() || showsToolsTab(); }
    bool showsAppsToolbar() const;
    int appsCount() const;
    int leftoversCount() const;
    int toolsCount() const;
    ContentState contentState() const;
    QString emptyTitle() const;
    QString emptyDetail() const;
    QString folderMessage() const { return folderMessage_; }
    // Where the folder picker opens: the drives folder, else home.
    QUrl folderPickerStart() const;

    const AppListPicks& picks() const { return picks_; }
    AppListState state() const;
    AppListInputs inputs() const;

    // Each time the screen shows: its scans and a waiting focus request.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void selectSection(const QString& rawValue);
    Q_INVOKABLE void selectSort(const QString& rawValue);
    // A row of `listRows`: an app or member ticks, a suite opens or closes.
    Q_INVOKABLE void toggleRow(int row);
    // A suite row's box: ticks every live member, or clears them from all.
    Q_INVOKABLE void toggleGroupSelection(int row);
    Q_INVOKABLE void toggleGroupExpanded(int row);
    // A tile of `gridRows` by its id: an app ticks, a suite opens its tray
    // in place of any other.
    Q_INVOKABLE void toggleCell(const QString& rowID);
    // A suite's tile indicator or tray box, by the suite's row id.
    Q_INVOKABLE void toggleGroupSelectionOf(const QString& groupRowID);
    Q_INVOKABLE void toggleGridGroup(const QString& groupRowID);
    // The note in an open tray: opens the suite's own uninstaller.
    Q_INVOKABLE void openSuiteUninstallerOf(const QString& groupRowID);
    // A suite's note row in `listRows`: opens the suite's own uninstaller,
    // which takes over from a pending plan.
    Q_INVOKABLE void openSuiteUninstaller(int row);
    Q_INVOKABLE void presentSelfUninstall();
    // The Finder entries of a row's or tile's context menu, by its row id:
    // an app's bundle with its size, a suite's folder without one.
    Q_INVOKABLE QVariantList menuEntries(const QString& rowID) const;
    Q_INVOKABLE void triggerMenuEntry(const QString& rowID, const QString& path) const;
    Q_INVOKABLE void setFolderMessage(const QString& message);
    // A folder the user picked to list apps from; a refusal lands in
    // `folderMessage`, which the screen's alert shows.
    Q_INVOKABLE void addFolder(const QUrl& folder);
    QString folderAlertTitle() const;
    Q_INVOKABLE void dismissFolderMessage() { setFolderMessage({}); }

signals:
    void storeChanged();
    void queryChanged();
    void planChanged();
    void frameChanged();
    void viewModeChanged();
    void folderMessageChanged();

private:
    // The store's values read anew, then the list made again.
    void reload();
    void rebuild();
    // The list's rows made again for the same picks: a suite expanded or
    // collapsed changes nothing else.
    void rebuildList();
    // One idle turn's share of the rows not made yet, then of what an
    // order chosen or a search needs.
    void makeIdleRows();
    // The grid's lines made again from the picks and the open suite.
    void rebuildGrid();
    // The rows a change of ticks touches, updated in place.
    void refreshSelection();
    void markAppSelection(AppListModel::Row& row, const std::string& appID) const;
    // A live app of the source, by its index, ticked or cleared.
    void toggleLiveApp(std::size_t app);
    void markGroupSelection(AppListModel::Row& row, std::size_t entry) const;
    void refreshFrame();
    void applyFocus();
    // The rows shown, by key (what a row is and its index in the source),
    // in the list or the grid, and the row a key stands for.
    std::vector<std::size_t> keysOf(bool grid) const;
    AppListModel::Row rowOfKey(std::size_t key, bool grid) const;
    // The same, made into `row`: every value set, its storage reused.
    void rowOfKeyInto(std::size_t key, bool grid, AppListModel::Row& row) const;
    // A tile of the grid by key, and an app's tile, alone or as a member.
    AppGridCell cellOfKey(std::size_t key) const;
    AppGridCell appCell(std::size_t app, bool member) const;
    // How the rows the list keeps may differ from when they were made: not
    // at all, in the activity only one order shows, or in any value.
    enum class KeptRows { same, otherActivity, remade };
    // The list's rows moved to the picks.
    void applyList(KeptRows kept);
    // An app's row by its index in the source, alone or as a suite's member.
    void appRowInto(std::size_t app, bool member, AppListModel::Row& row) const;
    AppListModel::Row makeAppRow(std::size_t app) const;
    // The source's app a shown row or tile stands for, by its row id.
    std::optional<std::size_t> listedApp(const std::string& rowID) const;
    std::vector<ScanRowLocation> locationsOf(const std::string& rowID) const;
    // The source's suite entry a shown group row or tile stands for.
    std::optional<std::size_t> listedSuite(const std::string& rowID) const;
    std::optional<std::size_t> listedSuite(int row) const;
    AppListModel::Row groupRow(std::size_t entry, bool grid) const;
    void groupRowInto(std::size_t entry, bool grid, AppListModel::Row& row) const;
    // A suite's row or tile without its ticks or whether it is open.
    AppListModel::Row suiteRow(std::size_t entry, bool grid) const;
    // The suite's own uninstaller among its listed members.
    const InstalledApp* suiteUninstallerOf(std::size_t entry) const;
    std::vector<std::string> liveMemberIDs(std::size_t entry) const;
    const QString& appActivity(std::size_t app) const;
    const QString& suiteActivity(std::size_t entry) const;

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    QString query_;
    std::optional<UninstallerFocus> focus_;
    AppSortOption selectedSort_ = AppSortOption::nameAZ;
    bool wasMeasured_ = false;
    AppListPicks picks_;
    AppListInputs inputs_;
    AppListSource source_;
    AppListModel listRows_;
    AppGridLinesModel gridRows_;
    // Where a kept row of the list is made again before it is compared.
    AppListModel::Row spareRow_;
    // The ticks the rows show.
    std::set<std::string> shownSelection_;
    // By the store's values: each app's index in the source by its id, the
    // entry holding each app, and each suite's entry by its row id.
    std::unordered_map<std::string, std::size_t> appIndexOf_;
    std::vector<std::size_t> entryOfApp_;
    std::unordered_map<std::string, std::size_t> suiteIndexOf_;
    // The rows made since the store's values last changed, by index in the
    // source, without their ticks or activity: a keystroke or an order only
    // picks them. The activity texts are kept apart, made once per list and
    // per day, since they show under one order only.
    mutable std::vector<std::optional<AppListModel::Row>> appRows_;
    mutable std::vector<std::optional<AppListModel::Row>> memberRows_;
    mutable std::array<std::vector<std::optional<AppListModel::Row>>, 2> suiteRows_;  // list, grid
    // Each app's tiles, alone and as a member, cleared and ticked: shared
    // by the lines that show them until the rows or the activity shown
    // change. Made with the rows while idle, so a keystroke that lists
    // every app only takes their pointers.
    mutable std::array<std::vector<std::array<AppGridCell, 2>>, 2> appCells_;  // [member][app][ticked]
    mutable bool cellsShowActivity_ = false;
    mutable std::vector<QString> suiteFolders_;
    mutable std::vector<std::optional<QString>> appActivities_;
    mutable std::vector<std::optional<QString>> suiteActivities_;
    int activityDay_ = -1;  // the local day the activity texts were made on
    // Whether the list's rows were made before the store's values last
    // changed, and the order they were made under.
    bool listRowsMayDiffer_ = true;
    AppSortOption listRowsSort_ = AppSortOption::nameAZ;
    // Each folder's shown text, by the folder's path, as many apps share one.
    mutable std::unordered_map<std::string, QString> folderTexts_;
    // The apps' rows not listed yet, made a few at a time while the screen
    // is idle, so that the first search finds its rows made.
    QTimer rowMaker_;
    std::size_t rowMakerNext_ = 0;
    // After the rows, the orders and activity texts made while idle.
    std::size_t idleOrdersMade_ = 0;
    std::size_t idleActivitiesMade_ = 0;
    QString folderMessage_;
};

}  // namespace vantorel::Uninstaller
