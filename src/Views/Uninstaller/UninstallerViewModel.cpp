/*
 * Turns the store's installed apps, saved last-scan rows and suite groups into the rows of a list
 * and the lines of a grid, and passes ticks, section choices and the opening of suites back to the
 * store. A change in the app data runs reload, which takes a snapshot, indexes it and resets the
 * caches built on it; rebuild then picks what the search and order show and applies it to both
 * models. The indexes held in picks, row keys and caches refer to that snapshot and lose their
 * meaning at the next reload. A tick goes to the store, whose signal brings it back through
 * refreshSelection, so just the affected rows are redrawn. Between events a zero-length timer
 * fills the caches ahead of need.
 */
#include "UninstallerViewModel.h"

#include <QVariantMap>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <span>

#include "AppFoldersRules.h"
#include "AppGridLines.h"
#include "AppGroupFan.h"
#include "Platform/UserDefaults.h"
#include "Services/Store/AppFolderAdding.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Services/Store/ScanFlows.h"
#include "Views/Results/ScanRowMenus.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

namespace {

QString uninstallerText(const std::string& text) {
    return QString::fromStdString(text);
}
// The key is the English text itself, which is why call sites pass whole sentences.
QString uninstallerLocalized(std::string_view key) {
    return QString::fromStdString(localized(key));
}

// The fan's icon side on a tile of the grid and in a row of the list.
constexpr double uninstallerTileFanSide = 46;
constexpr double uninstallerRowFanSide = 26;

// Spoken as the accessible value of a row known from the last scan, in place of its ticked or
// unticked state.
constexpr const char* uninstallerLastScanHelp = "From the last scan. Brisklet is checking it again.";

// A pending size has no usable byte count yet, so it shows a dash instead of a misleading number.
std::string uninstallerSizeText(const AppRowSize& size) {
    return size.isPending ? std::string("—") : formatBytes(size.bytes);
}

// A suite's sum waits on every member's measure: it shows as still coming.
std::string uninstallerSuiteSizeText(const AppRowSize& size) {
    return size.isPending ? std::string("…") : formatBytes(size.bytes);
}

}  // namespace

// With a zero interval the single-shot timer fires once the event loop comes round, so a start
// inside a handler puts the work after that handler. makeIdleRows starts it again for as long as
// something is left to make.
UninstallerViewModel::UninstallerViewModel(QObject* parent) : QObject(parent) {
    rowMaker_.setSingleShot(true);
    rowMaker_.setInterval(0);
    connect(&rowMaker_, &QTimer::timeout, this, [this] { makeIdleRows(); });
}

// Fills the lazy caches in small turns, picking up where the last turn stopped through
// rowMakerNext_, idleOrdersMade_ and idleActivitiesMade_, which reload sets back to zero. The
// phases run in order: app rows and their cells, the current order, the other orders, then the
// activity texts. Each turn returns after its share, so a new phase waits for the next one.
void UninstallerViewModel::makeIdleRows() {
    // About a millisecond a turn: input waiting behind it is not held up.
    constexpr std::size_t rowsPerTurn = 256;
    std::size_t made = 0;
    // Rows that are already there are passed over without counting, so the limit applies to rows
    // really made. With 600 apps and none made, the turns make 256, 256 and 88 rows.
    for (; rowMakerNext_ < appRows_.size() && made < rowsPerTurn; ++rowMakerNext_) {
        auto& row = appRows_[rowMakerNext_];
        if (row) continue;
        row = makeAppRow(rowMakerNext_);
        (void)appCell(rowMakerNext_, false);
        ++made;
    }
    // Apps are left over, so the timer runs again and the later phases wait until the rows are
    // complete.
    if (rowMakerNext_ < appRows_.size()) {
        rowMaker_.start();
        return;
    }
    // Then the order a search in the current order lists its apps in, with
    // the name keys of the suites' members.
    if (made > 0) {
        (void)source_.appOrder(picks_.sort);
        rowMaker_.start();
        return;
    }
    // Then, a turn each, every order's apps and entries, so that no order
    // chosen sorts first; last, a few hundred a turn, the activity texts the
    // order by recent use shows.
    const auto& orders = allAppSortOptions();
    // One order a turn, since each call may sort all the apps. The turn that finishes the rows
    // returns above, so this starts on a turn that made none.
    if (idleOrdersMade_ < orders.size()) {
        (void)source_.appOrder(orders[idleOrdersMade_]);
        (void)source_.entryOrder(orders[idleOrdersMade_], inputs_);
        ++idleOrdersMade_;
        rowMaker_.start();
        return;
    }
    const auto apps = source_.apps.size();
    const auto texts = apps + source_.entries.size();
    // One counter runs over two caches: values below the number of apps are apps, the rest are
    // entries after subtracting that number. With 300 apps, 310 means entry 10. An entry without a
    // suite has no text of its own to make, but still counts towards the turn.
    for (made = 0; idleActivitiesMade_ < texts && made < rowsPerTurn; ++idleActivitiesMade_, ++made) {
        const auto at = idleActivitiesMade_;
        if (at < apps)
            (void)appActivity(at);
        else if (source_.entries[at - apps].group)
            (void)suiteActivity(at - apps);
    }
    if (idleActivitiesMade_ < texts) rowMaker_.start();
}

// Moves the model to another store, or to none. The current state is taken over at the end by
// reload and refreshFrame, since the new store's signals tell of later changes only.
void UninstallerViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // The old store may live on, and its signals would otherwise keep reloading this model from
    // the new store's values.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // These signals change what inputs() reads or how an empty page is explained, so they take
        // a new snapshot.
        for (auto signal :
             {&KestroStore::installedAppsChanged, &KestroStore::removableBytesByAppIDChanged,
              &KestroStore::lastScanRowsChanged, &KestroStore::appSuiteGroupsChanged,
              &KestroStore::isScanningInstalledAppsChanged, &KestroStore::hasCompletedInstalledAppsScanChanged})
            connections_.push_back(connect(store_, signal, this, [this] { reload(); }));
        // These affect the tabs, counts and section but not the listed apps, so the rows and their
        // caches stay as they are.
        for (auto signal : {&KestroStore::uninstallSectionChanged, &KestroStore::orphanLeftoversChanged,
                            &KestroStore::commandLineToolsChanged, &KestroStore::isScanningOrphansChanged,
                            &KestroStore::isScanningCommandLineToolsChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, [this] { refreshFrame(); }));
        connections_.push_back(connect(store_, &KestroStore::uninstallerFocusChanged, this, [this] { applyFocus(); }));
        connections_.push_back(
            connect(store_, &KestroStore::expandedListAppGroupIDsChanged, this, [this] { rebuildList(); }));
        connections_.push_back(
            connect(store_, &KestroStore::openGridAppGroupIDChanged, this, [this] { rebuildGrid(); }));
        // A tick touches its row and its suite's row only; the list stays.
        connections_.push_back(
            connect(store_, &KestroStore::selectedAppIDsChanged, this, [this] { refreshSelection(); }));
    }
    emit storeChanged();
    // The view mode is read from the store's defaults, so another store can bring another mode.
    emit viewModeChanged();
    reload();
    refreshFrame();
}

// Takes the search text and rebuilds both views from the snapshot at hand, without reading the
// store's apps again.
void UninstallerViewModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    // Editing the text turns a requested app back into an ordinary search.
    if (focus_ && query_.toStdString() != focus_->name) focus_.reset();
    emit queryChanged();
    rebuild();
}

AppListState UninstallerViewModel::state() const {
    // Carries the order the user chose. The rest of the class reads picks_.sort, the order the
    // pick was made with, so rows and labels agree with what is listed.
    return {query_.toStdString(), focus_, selectedSort_};
}

// Copies what the list needs out of the store, so that indexes into the snapshot hold until the
// next reload even if the store moves on. Without a store the result is empty, which gives empty
// views.
AppListInputs UninstallerViewModel::inputs() const {
    AppListInputs inputs;
    if (!store_) return inputs;
    inputs.installedApps = store_->installedApps();
    inputs.savedApps = store_->lastScanRows().installedApps;
    inputs.removableBytesByAppID = store_->removableBytesByAppID();
    inputs.savedBytesByAppPath = store_->lastScanRows().removableBytesByAppPath;
    inputs.groups = store_->appSuiteGroups();
    inputs.hasMeasuredAllTotals = store_->hasMeasuredAllRemovableTotals();
    return inputs;
}

QString UninstallerViewModel::sort() const {
    return uninstallerText(std::string(rawValue(picks_.sort)));
}
QString UninstallerViewModel::sortShortName() const {
    return uninstallerLocalized(shortDisplayName(picks_.sort));
}
QString UninstallerViewModel::sortDisplayName() const {
    return uninstallerLocalized(displayName(picks_.sort));
}

QVariantList UninstallerViewModel::sortOptions() const {
    QVariantList options;
    for (const auto option : allAppSortOptions()) {
        // An order that needs the full measurement is still offered, but disabled until all totals
        // are measured.
        options.push_back(QVariantMap{
            {QStringLiteral("value"), uninstallerText(std::string(rawValue(option)))},
            {QStringLiteral("label"), uninstallerLocalized(displayName(option))},
            {QStringLiteral("enabled"), !needsFullMeasurement(option) || inputs_.hasMeasuredAllTotals},
        });
    }
    return options;
}

// A stored value counts only when it is the string "list". A missing value, another type or
// another word gives the grid.
QString UninstallerViewModel::viewMode() const {
    if (store_ && store_->defaults()) {
        const auto value = store_->defaults()->object(viewModeKey);
        if (value && value->is_string() && value->get<std::string>() == "list") return QStringLiteral("list");
    }
    return QStringLiteral("grid");
}

void UninstallerViewModel::setViewMode(const QString& mode) {
    // The mode lives in the store's defaults and nowhere in this class, so without them there is
    // nothing to change. Comparing with viewMode() also covers a first run with nothing stored,
    // where "grid" is already in force.
    if (!store_ || !store_->defaults() || mode == viewMode()) return;
    store_->defaults()->set(viewModeKey, mode == QLatin1String("list") ? std::string("list") : std::string("grid"));
    emit viewModeChanged();
}

QString UninstallerViewModel::section() const {
    if (!store_) return QStringLiteral("installedApps");
    switch (store_->uninstallSection()) {
    case UninstallSection::installedApps:
        return QStringLiteral("installedApps");
    case UninstallSection::leftovers:
        return QStringLiteral("leftovers");
    case UninstallSection::commandLineTools:
        return QStringLiteral("commandLineTools");
    }
    return QStringLiteral("installedApps");
}

// The tab shows for live or saved leftovers. With none, it stays while it is the chosen section
// and its scan is pending, so that refreshFrame does not move the user away before the scan has
// answered.
bool UninstallerViewModel::showsLeftoversTab() const {
    if (!store_) return false;
    return !store_->orphanLeftovers().empty() || !store_->lastScanRows().orphanLeftovers.empty() ||
           (store_->uninstallSection() == UninstallSection::leftovers && store_->isLeftoversScanPending());
}

bool UninstallerViewModel::showsToolsTab() const {
    if (!store_) return false;
    return !store_->commandLineTools().isEmpty() || (store_->uninstallSection() == UninstallSection::commandLineTools &&
                                                     store_->isCommandLineToolsScanPending());
}

// True while nothing at all can be said about the apps: none live, none saved and no finished
// scan. Having no store counts as waiting too, and showsAppsToolbar relies on the same test.
bool UninstallerViewModel::isAwaitingFirstAppsScan() const {
    if (!store_) return true;
    return store_->uninstallSection() == UninstallSection::installedApps && store_->installedApps().empty() &&
           store_->lastScanRows().installedApps.empty() && !store_->hasCompletedInstalledAppsScan();
}

bool UninstallerViewModel::showsSectionTabs() const {
    return showsTabBar() || !isAwaitingFirstAppsScan();
}

bool UninstallerViewModel::showsAppsToolbar() const {
    return store_ && store_->uninstallSection() == UninstallSection::installedApps && !isAwaitingFirstAppsScan();
}

int UninstallerViewModel::appsCount() const {
    return store_ ? static_cast<int>(store_->installedApps().size()) : 0;
}

// Counts live leftovers once by id and adds the saved ones whose id is not live. Live a and b with
// saved b and c give 2 + 1 = 3.
int UninstallerViewModel::leftoversCount() const {
    if (!store_) return 0;
    std::set<std::string> live;
    for (const auto& item : store_->orphanLeftovers()) live.insert(item.id());
    int count = static_cast<int>(live.size());
    for (const auto& item : store_->lastScanRows().orphanLeftovers) count += live.contains(item.id()) ? 0 : 1;
    return count;
}

int UninstallerViewModel::toolsCount() const {
    if (!store_) return 0;
    return static_cast<int>(store_->commandLineTools().standalone.size() + store_->commandLineTools().managed.size());
}

// Tells the page what to show in place of rows. It reads inputs_ and picks_, so it is right only
// after rebuild has run on the current snapshot.
UninstallerViewModel::ContentState UninstallerViewModel::contentState() const {
    if (!store_) return ContentState::Waiting;
    if (inputs_.installedApps.empty() && inputs_.savedApps.empty()) {
        // A running scan is tested first, so a rescan shows as loading even where an earlier scan
        // had completed without finding an app.
        if (store_->isScanningInstalledApps()) return ContentState::Loading;
        return store_->hasCompletedInstalledAppsScan() ? ContentState::NoApps : ContentState::Waiting;
    }
    // At least one live or saved app exists from here on, so an empty pick is told as a search
    // without a match.
    if (!picks_.shown.empty()) return ContentState::Apps;
    return searchesForKestro(query_.toStdString()) ? ContentState::SelfSearch : ContentState::NoMatch;
}

QString UninstallerViewModel::emptyTitle() const {
    switch (contentState()) {
    case ContentState::NoApps:
        return uninstallerLocalized("No apps found");
    case ContentState::NoMatch:
        return uninstallerText(formatLocalized("No app matches “%@”", {query_.toStdString()}));
    case ContentState::SelfSearch:
        return uninstallerLocalized("Brisklet isn’t listed here");
    case ContentState::Waiting:
    case ContentState::Loading:
    // The shared scan-status placeholder speaks for the scan.
    case ContentState::Apps:
        break;
    }
    return {};
}

// A search for the app itself gets a title from emptyTitle but no detail, and falls to the empty
// default with the waiting, loading and filled states.
QString UninstallerViewModel::emptyDetail() const {
    switch (contentState()) {
    case ContentState::NoApps:
        return uninstallerLocalized(
            "Brisklet looks in Applications, your home Applications folder, the Applications "
            "folder on each drive, and folders you add in Settings.");
    case ContentState::NoMatch:
        return uninstallerLocalized("If it’s on a drive or in another folder, add that folder and Brisklet lists it.");
    default:
        break;
    }
    return {};
}

// The focus is applied here as well as on its signal, because a request set before this model was
// connected sends no further signal.
void UninstallerViewModel::appear() {
    if (!store_) return;
    store_->requestScanIfNeeded({ScanStep::apps, ScanStep::leftovers, ScanStep::commandLineTools});
    applyFocus();
}

void UninstallerViewModel::applyFocus() {
    if (!store_ || !store_->uninstallerFocus()) return;
    // Copied before the store's value is cleared, as the reference would go with it. Clearing
    // makes the request take effect once; if it signals again, the nested call finds no focus and
    // returns.
    const auto focus = *store_->uninstallerFocus();
    store_->setUninstallerFocus(std::nullopt);
    focus_ = focus;
    // Set directly and not through setQuery, which returns early when the text is already the
    // app's name and would then leave the new focus without a rebuild.
    query_ = QString::fromStdString(focus.name);
    emit queryChanged();
    rebuild();
}

// A value other than the two named here leads to the installed apps. The frame follows through the
// store's uninstallSectionChanged signal.
void UninstallerViewModel::selectSection(const QString& rawValue) {
    if (!store_) return;
    if (rawValue == QLatin1String("leftovers"))
        store_->setUninstallSection(UninstallSection::leftovers);
    else if (rawValue == QLatin1String("commandLineTools"))
        store_->setUninstallSection(UninstallSection::commandLineTools);
    else
        store_->setUninstallSection(UninstallSection::installedApps);
}

void UninstallerViewModel::selectSort(const QString& raw) {
    const auto option = appSortOption(raw.toStdString());
    // An unknown value is ignored. The test is against the chosen order, not the one in picks_.
    if (!option || *option == selectedSort_) return;
    selectedSort_ = *option;
    rebuild();
}

// Finds the snapshot index of the app behind a row id, or nothing if the current view does not
// list it under that id. This keeps an id the interface still holds from acting on a row that has
// since gone.
std::optional<std::size_t> UninstallerViewModel::listedApp(const std::string& rowID) const {
    const bool member = rowID.starts_with("member:");
    // The prefix "member:" is 7 characters long, so "member:abc" looks up "abc". The index knows
    // apps by their plain id.
    const auto found = appIndexOf_.find(member ? rowID.substr(7) : rowID);
    if (found == appIndexOf_.end()) return std::nullopt;
    const auto app = found->second;
    // A search lists every app by itself; else an app is listed by itself
    // or as a member of its suite, never both.
    if (picks_.isSearching) {
        // During a search picks_.shown holds app indexes; otherwise it holds entry indexes. The
        // two must not be mixed, which is why isSearching is tested before shown is read.
        if (member || std::ranges::find(picks_.shown, app) == picks_.shown.end()) return std::nullopt;
        return app;
    }
    const bool grouped = source_.entries[entryOfApp_[app]].group.has_value();
    // The form of the id must match how the app is listed: the prefixed id for an app in a suite,
    // the plain id for one by itself. The other form gives nothing.
    return member == grouped ? std::optional(app) : std::nullopt;
}

// A suite is looked up first and stands for its folder, as its group id is a path; it gets no size
// here. An id that is not listed gives no locations.
std::vector<ScanRowLocation> UninstallerViewModel::locationsOf(const std::string& rowID) const {
    if (const auto suite = listedSuite(rowID))
        if (const auto& group = source_.entries[*suite].group) return {{group->id, std::nullopt}};
    if (const auto app = listedApp(rowID)) {
        const auto& found = source_.apps[*app];
        return {{found.bundleURL, found.bundleSizeBytes}};
    }
    return {};
}

QVariantList UninstallerViewModel::menuEntries(const QString& rowID) const {
    return scanRowMenuAsVariants(FinderReveal::menuEntries(locationsOf(rowID.toStdString())));
}

// Builds the entries afresh from the row id rather than keeping those shown, so both calls work
// from the rows as listed at that moment.
void UninstallerViewModel::triggerMenuEntry(const QString& rowID, const QString& path) const {
    triggerScanRowMenuEntry(FinderReveal::menuEntries(locationsOf(rowID.toStdString())), path);
}

// A search lists no suites, so a suite's id finds nothing then, and toggles that go through here
// do nothing.
std::optional<std::size_t> UninstallerViewModel::listedSuite(const std::string& rowID) const {
    if (picks_.isSearching) return std::nullopt;
    const auto found = suiteIndexOf_.find(rowID);
    return found == suiteIndexOf_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::size_t> UninstallerViewModel::listedSuite(int row) const {
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
    return listedSuite(rows[static_cast<std::size_t>(row)].id);
}

// Leaves out members known from the last scan alone, since they cannot be ticked. The result can
// be empty for a suite that is still listed.
std::vector<std::string> UninstallerViewModel::liveMemberIDs(std::size_t entry) const {
    std::vector<std::string> ids;
    for (const auto app : source_.entryApps[entry])
        if (!source_.isSaved[app]) ids.push_back(source_.ids[app]);
    return ids;
}

// A click on a list row: a suite opens or closes, a selectable app or member flips its tick, and a
// note or a saved app does nothing. Rows past either end are ignored.
void UninstallerViewModel::toggleRow(int row) {
    if (!store_) return;
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const auto& shown = rows[static_cast<std::size_t>(row)];
    // A suite opens and closes even with no live member: its members from
    // the last scan are still there to be seen.
    if (shown.kind == QLatin1String("group")) {
        toggleGroupExpanded(row);
        return;
    }
    if (!shown.isSelectable) return;
    const bool member = shown.kind == QLatin1String("member");
    if (const auto app = appIndexOf_.find(member ? shown.id.substr(7) : shown.id); app != appIndexOf_.end())
        toggleLiveApp(app->second);
}

// Uses store_ unchecked, so callers must have tested it. The shown rows are not touched here; they
// follow the store's selection signal through refreshSelection.
void UninstallerViewModel::toggleLiveApp(std::size_t app) {
    if (source_.isSaved[app]) return;
    // The source holds the store's installed apps as they are now, so the
    // app is installed: its tick flips where the set stands, with no copy
    // of the set and no walk over every installed app to find it.
    const auto& id = source_.ids[app];
    store_->setSelectedAppIDsInPlace([&](KestroStore::IDSet& selected) {
        if (selected.erase(id) == 0) selected.insert(id);
        return true;
    });
}

void UninstallerViewModel::toggleGroupSelection(int row) {
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    toggleGroupSelectionOf(QString::fromStdString(rows[static_cast<std::size_t>(row)].id));
}

void UninstallerViewModel::toggleGroupSelectionOf(const QString& groupRowID) {
    if (!store_) return;
    const auto entry = listedSuite(groupRowID.toStdString());
    if (!entry) return;
    const auto live = liveMemberIDs(*entry);
    if (live.empty()) return;
    // A partly ticked suite becomes fully ticked before it can be cleared: with one of three live
    // members ticked the first toggle ticks all three, the next unticks them. Saved members take
    // no part.
    const bool all = groupSelection(live, store_->selectedAppIDs()) == GroupSelection::all;
    store_->setAppsSelected(live, !all);
}

// In the grid a suite's tile opens its tray, while its box goes through toggleGroupSelectionOf. A
// tile or member by itself flips its tick.
void UninstallerViewModel::toggleCell(const QString& rowID) {
    if (!store_) return;
    const auto id = rowID.toStdString();
    if (listedSuite(id)) {
        toggleGridGroup(rowID);
        return;
    }
    if (const auto app = listedApp(id)) toggleLiveApp(*app);
}

void UninstallerViewModel::toggleGridGroup(const QString& groupRowID) {
    if (!store_) return;
    const auto entry = listedSuite(groupRowID.toStdString());
    if (!entry) return;
    const auto& suite = source_.entries[*entry].group->id;
    // The store holds a single open suite for the grid, so opening one replaces another. The list
    // keeps a set instead and can have several open.
    store_->setOpenGridAppGroupID(toggledOpenGridGroup(store_->openGridAppGroupID(), suite));
}

void UninstallerViewModel::openSuiteUninstallerOf(const QString& groupRowID) {
    if (!store_) return;
    const auto entry = listedSuite(groupRowID.toStdString());
    if (!entry) return;
    if (const auto* uninstaller = suiteUninstallerOf(*entry)) store_->openSuiteUninstaller(uninstaller->bundleURL);
}

void UninstallerViewModel::toggleGroupExpanded(int row) {
    if (!store_) return;
    const auto entry = listedSuite(row);
    if (!entry) return;
    const auto& suite = source_.entries[*entry].group->id;
    auto expanded = store_->expandedListAppGroupIDs();
    // Erasing reports how many ids it removed: none means the suite was closed, so it is added.
    // The change is made on a copy and handed back, and the store's signal then rebuilds the list.
    if (!expanded.erase(suite)) expanded.insert(suite);
    store_->setExpandedListAppGroupIDs(std::move(expanded));
}

// The pointer leads into source_.apps and holds until the next reload, so it must not be kept. It
// is null when the group names no uninstaller, or names one that is not among the suite's apps.
const InstalledApp* UninstallerViewModel::suiteUninstallerOf(std::size_t entry) const {
    const auto& group = source_.entries[entry].group;
    if (!group || !group->uninstallerID) return nullptr;
    for (const auto app : source_.entryApps[entry])
        if (source_.ids[app] == *group->uninstallerID) return &source_.apps[app];
    return nullptr;
}

void UninstallerViewModel::openSuiteUninstaller(int row) {
    if (!store_) return;
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size()) ||
        rows[static_cast<std::size_t>(row)].kind != QLatin1String("note"))
        return;
    // A note row's bundlePath is the uninstaller's own bundle, put there by rowOfKeyInto, so no
    // second lookup is needed.
    store_->openSuiteUninstaller(rows[static_cast<std::size_t>(row)].bundlePath.toStdString());
}

void UninstallerViewModel::presentSelfUninstall() {
    if (store_) store_->presentSelfUninstall();
}

void UninstallerViewModel::setFolderMessage(const QString& message) {
    if (folderMessage_ == message) return;
    folderMessage_ = message;
    emit folderMessageChanged();
}

void UninstallerViewModel::addFolder(const QUrl& folder) {
    if (!store_ || !folder.isLocalFile()) return;
    // Adding the folder may finish after this model or the store has gone. The flow therefore
    // holds guarded pointers, which turn null, and its own copy of the path.
    QPointer<UninstallerViewModel> self(this);
    QPointer<KestroStore> store(store_);
    const std::filesystem::path path = folder.toLocalFile().toStdString();
    startFlow([self, store, path](RunningFlow&) -> QCoro::Task<> {
        if (!store) co_return;
        const auto refusal = co_await AppFolderAdding::add(path, *store);
        // The model is tested after the wait, not before it. Success sends an empty string, which
        // clears an earlier refusal.
        if (self) self->setFolderMessage(refusal ? QString::fromStdString(*refusal) : QString());
    });
}

QString UninstallerViewModel::folderAlertTitle() const {
    return QString::fromStdString(AppFolderAdding::refusalTitle());
}

QUrl UninstallerViewModel::folderPickerStart() const {
    return appFolderPickerStart();
}

// Makes the part of an app's row that depends on the snapshot alone. Tick, activity and a member's
// id are left out, because appRowInto adds them on top and the result here is cached.
AppListModel::Row UninstallerViewModel::makeAppRow(std::size_t index) const {
    const auto& app = source_.apps[index];
    AppListModel::Row row;
    const bool saved = source_.isSaved[index];
    row.id = source_.ids[index];
    row.kind = QStringLiteral("app");
    row.name = QString::fromStdString(app.name);
    row.bundlePath = QString::fromStdString(app.bundleURL.string());
    const auto size = displayedSize(inputs_, app, saved, row.id);
    row.sizeText = QString::fromStdString(uninstallerSizeText(size));
    row.isSizePending = size.isPending;
    row.isFromLastScan = saved;
    row.isSelectable = !saved;
    auto folder = app.bundleURL.parent_path();
    // Many apps share a folder, so its display text is worked out once and kept until the next
    // reload.
    auto shownFolder = folderTexts_.find(folder.native());
    if (shownFolder == folderTexts_.end())
        shownFolder = folderTexts_.emplace(folder.native(), QString::fromStdString(displayDirectoryPath(folder))).first;
    auto location = shownFolder->second.toStdString();
    // Homebrew takes precedence over the drive in the detail line. The drive label below is set
    // apart from it, so a Homebrew app on another drive still names the drive there.
    if (app.homebrewCask)
        location = formatLocalized("%@ · Installed by Homebrew", {location});
    else if (app.volumeName)
        location = formatLocalized("%@ · On %@", {location, *app.volumeName});
    row.detail = QString::fromStdString(location);
    if (app.volumeName) row.driveLabel = QString::fromStdString(formatLocalized("On %@", {*app.volumeName}));
    row.isFromHomebrew = app.homebrewCask.has_value();
    return row;
}

// Fills a row from the cache, making the cached one on first need. Alone and member rows are
// cached apart, since they differ in id and kind.
void UninstallerViewModel::appRowInto(std::size_t index, bool member, AppListModel::Row& row) const {
    auto& kept = (member ? memberRows_ : appRows_)[index];
    if (!kept) {
        // A member's row is its app's row under its own id.
        auto& alone = appRows_[index];
        if (!alone) alone = makeAppRow(index);
        kept = alone;
        if (member) {
            kept->id = "member:" + kept->id;
            kept->kind = QStringLiteral("member");
        }
    }
    // The whole row is copied before activity and tick are set, so the cached one stays free of
    // both and remains good when the order or the selection changes.
    row = *kept;
    if (picks_.sort == AppSortOption::recentlyUsed) row.activity = appActivity(index);
    markAppSelection(row, source_.ids[index]);
}

const QString& UninstallerViewModel::appActivity(std::size_t index) const {
    auto& kept = appActivities_[index];
    // An unset optional means not yet made, an empty string means made and without text. Keeping
    // them apart stops an app without a known use from being worked out again each time.
    if (!kept) {
        const auto text =
            activityLabel(AppSortOption::recentlyUsed, source_.apps[index], std::chrono::system_clock::now());
        kept = text ? QString::fromStdString(*text) : QString();
    }
    return *kept;
}

const QString& UninstallerViewModel::suiteActivity(std::size_t entry) const {
    auto& kept = suiteActivities_[entry];
    if (!kept) {
        const auto text =
            activityLabel(AppSortOption::recentlyUsed, source_.entries[entry].apps, std::chrono::system_clock::now());
        kept = text ? QString::fromStdString(*text) : QString();
    }
    return *kept;
}

// Takes the app's own id separately, because the row's id carries a prefix when it shows a member
// and the selection holds plain ids.
void UninstallerViewModel::markAppSelection(AppListModel::Row& row, const std::string& appID) const {
    // Every row says one of three texts: taken once, shared by all.
    static const QString lastScan = uninstallerLocalized(uninstallerLastScanHelp);
    static const QString ticked = uninstallerLocalized("Selected");
    static const QString unticked = uninstallerLocalized("Not selected");
    row.isSelected = !row.isFromLastScan && store_ && store_->selectedAppIDs().contains(appID);
    row.accessibleValue = row.isFromLastScan ? lastScan : row.isSelected ? ticked : unticked;
}

// Sets the box state, tick, count and detail of a suite's row and reads nothing from the row, so
// refreshSelection can pass a nearly blank one. The entry must have a group.
void UninstallerViewModel::markGroupSelection(AppListModel::Row& row, std::size_t entry) const {
    static const std::set<std::string> noSelection;
    static const QString ticked = uninstallerLocalized("Selected");
    static const QString unticked = uninstallerLocalized("Not selected");
    const auto& selected = store_ ? store_->selectedAppIDs() : noSelection;
    const auto live = liveMemberIDs(entry);
    const auto state = groupSelection(live, selected);
    row.groupState = static_cast<int>(state);
    row.isSelected = state == GroupSelection::all;
    int ticks = 0;
    // Ticks are counted over live members but set against all of them in the count line. With five
    // members, one of them saved, and four ticked, groupCountLine gets 5 and 4.
    for (const auto& id : live) ticks += selected.contains(id) ? 1 : 0;
    // Where the suite lives: the folder holding the suite's folder.
    auto& folder = suiteFolders_[entry];
    if (folder.isEmpty())
        folder = QString::fromStdString(
            displayDirectoryPath(std::filesystem::path(source_.entries[entry].group->id).parent_path()));
    row.countLine = QString::fromStdString(groupCountLine(static_cast<int>(source_.entryApps[entry].size()), ticks));
    row.detail = folder + QStringLiteral(" · ") + row.countLine;
    row.accessibleValue = row.isSelected ? ticked : unticked;
}

AppListModel::Row UninstallerViewModel::groupRow(std::size_t entry, bool grid) const {
    AppListModel::Row row;
    groupRowInto(entry, grid, row);
    return row;
}

void UninstallerViewModel::groupRowInto(std::size_t entry, bool grid, AppListModel::Row& row) const {
    // Kept with the app rows: a suite's fan, size and texts change with the
    // store's values, not with a keystroke or a tick.
    auto& kept = suiteRows_[grid ? 1 : 0][entry];
    if (!kept) kept = suiteRow(entry, grid);
    row = *kept;
    if (picks_.sort == AppSortOption::recentlyUsed) row.activity = suiteActivity(entry);
    markGroupSelection(row, entry);
    if (store_) {
        const auto& suite = source_.entries[entry].group->id;
        // Whether the suite is open is read from the store on each call and set on the copy, so
        // opening or closing it does not spoil the cached row.
        row.isExpanded =
            grid ? store_->openGridAppGroupID() == suite : store_->expandedListAppGroupIDs().contains(suite);
    }
}

// Builds the part of a suite's row that holds until the next reload. Tick, activity and open state
// are added by groupRowInto.
AppListModel::Row UninstallerViewModel::suiteRow(std::size_t index, bool grid) const {
    const auto& entry = source_.entries[index];
    AppListModel::Row row;
    row.id = source_.entryIDs[index];
    row.kind = QStringLiteral("group");
    row.name = QString::fromStdString(entry.group->name);
    row.groupSpokenName = QString::fromStdString(
        formatLocalized("%@, %lld apps", {entry.group->name, static_cast<long long>(entry.apps.size())}));
    // A suite's icon is its fan's lead; the fan shows the first three.
    const auto fan = fanOrder(entry.apps, entry.group->name);
    row.bundlePath = QString::fromStdString((fan.empty() ? entry.apps.front() : fan.front()).bundleURL.string());
    const double iconSide = grid ? uninstallerTileFanSide : uninstallerRowFanSide;
    // The two calls give the same icons at rest and spread, so index k means the same app in both
    // and in the fan order. Each icon carries both placements.
    const auto rest = fanIcons(fan.size(), false, !grid, iconSide);
    const auto spread = fanIcons(fan.size(), true, !grid, iconSide);
    for (std::size_t k = 0; k < rest.size(); ++k)
        row.fan.push_back({QString::fromStdString(fan[k].bundleURL.string()), rest[k].angleDegrees, rest[k].offset,
                           spread[k].angleDegrees, spread[k].offset, rest[k].isOnTop});
    // Drawn from the last to the lead, so the lead lies on top.
    std::ranges::reverse(row.fan);
    const auto size = displayedSize(inputs_, entry.apps, source_.savedPaths);
    row.sizeText = QString::fromStdString(uninstallerSuiteSizeText(size));
    // The tile's text replaces the one set above, so a pending size shows as a count alone,
    // without the dots a list row has.
    if (grid) {
        // A tile names its count of apps, and their size once it is known.
        auto text = groupCountLine(static_cast<int>(entry.apps.size()), 0);
        if (!size.isPending) text += " · " + formatBytes(size.bytes);
        row.sizeText = QString::fromStdString(text);
    }
    row.isSizePending = size.isPending;
    row.isFromLastScan = size.isFromLastScan;
    row.isSelectable = !liveMemberIDs(index).empty();
    return row;
}

namespace {

// A shown row's key: what it is, and the index in the source of its app or
// suite entry.
enum class UninstallerRowKind : std::size_t { app, group, note, member };
// Must equal the number of kinds above. If a kind were added without raising it, keys of different
// rows would collide.
constexpr std::size_t uninstallerRowKinds = 4;

// Packs kind and index into one number that division and remainder take apart again. App 5 gives
// 20, suite entry 3 gives 13, its note 14, and app 5 as a member 23, so the same app has different
// keys by itself and in a suite.
std::size_t uninstallerRowKey(UninstallerRowKind kind, std::size_t index) {
    return index * uninstallerRowKinds + static_cast<std::size_t>(kind);
}

}  // namespace

// Lists the keys of the rows to show, in order. For the grid there is exactly one key for each
// picked entry, and rebuildGrid relies on that to use a position in picks_.shown as a cell's
// position.
std::vector<std::size_t> UninstallerViewModel::keysOf(bool grid) const {
    std::vector<std::size_t> keys;
    keys.reserve(picks_.shown.size());
    if (picks_.isSearching) {
        for (const auto app : picks_.shown) keys.push_back(uninstallerRowKey(UninstallerRowKind::app, app));
        return keys;
    }
    for (const auto entry : picks_.shown) {
        const auto& group = source_.entries[entry].group;
        if (!group) {
            // An entry without a group stands for a single app, the first in its list, which must
            // not be empty.
            keys.push_back(uninstallerRowKey(UninstallerRowKind::app, source_.entryApps[entry].front()));
            continue;
        }
        keys.push_back(uninstallerRowKey(UninstallerRowKind::group, entry));
        if (grid || !store_ || !store_->expandedListAppGroupIDs().contains(group->id)) continue;
        // The suite's own uninstaller, when listed, is offered first.
        if (suiteUninstallerOf(entry)) keys.push_back(uninstallerRowKey(UninstallerRowKind::note, entry));
        for (const auto app : source_.membersInOrder(entry, picks_.sort))
            keys.push_back(uninstallerRowKey(UninstallerRowKind::member, app));
    }
    return keys;
}

AppListModel::Row UninstallerViewModel::rowOfKey(std::size_t key, bool grid) const {
    AppListModel::Row row;
    rowOfKeyInto(key, grid, row);
    return row;
}

// Turns a key back into its row. App, member and suite rows come from the caches; a note is built
// anew each time.
void UninstallerViewModel::rowOfKeyInto(std::size_t key, bool grid, AppListModel::Row& row) const {
    const auto index = key / uninstallerRowKinds;
    switch (static_cast<UninstallerRowKind>(key % uninstallerRowKinds)) {
    case UninstallerRowKind::app:
        return appRowInto(index, false, row);
    case UninstallerRowKind::group:
        return groupRowInto(index, grid, row);
    case UninstallerRowKind::member:
        return appRowInto(index, true, row);
    case UninstallerRowKind::note:
        break;
    }
    const auto& group = *source_.entries[index].group;
    // Read below without a null test. That holds because keysOf gives out a note key only where
    // this same lookup found an uninstaller in the same snapshot.
    const auto* uninstaller = suiteUninstallerOf(index);
    AppListModel::Row note;
    note.id = "note:" + group.id;
    note.kind = QStringLiteral("note");
    note.name = QString::fromStdString(formatLocalized("%@ comes with its own uninstaller.", {group.name}));
    note.detail = QString::fromStdString(formatLocalized("Open %@", {uninstaller->name}));
    note.bundlePath = QString::fromStdString(uninstaller->bundleURL.string());
    note.isSelectable = false;
    row = std::move(note);
}

AppGridCell UninstallerViewModel::cellOfKey(std::size_t key) const {
    const auto index = key / uninstallerRowKinds;
    switch (static_cast<UninstallerRowKind>(key % uninstallerRowKinds)) {
    case UninstallerRowKind::app:
        return appCell(index, false);
    case UninstallerRowKind::member:
        return appCell(index, true);
    case UninstallerRowKind::group:
    case UninstallerRowKind::note:
        break;
    }
    // Suite tiles are not cached as cells, because their tick count and open state change too
    // freely; the costly part of the row is still cached in suiteRows_.
    return AppGridCell(std::make_shared<const AppListModel::Row>(rowOfKey(key, true)));
}

// Gives a shared cell for an app. There are two slots for each form of the app, one for each tick
// state, so ticking and unticking swap between finished cells instead of altering a row that other
// lines may hold.
AppGridCell UninstallerViewModel::appCell(std::size_t index, bool member) const {
    const bool activity = picks_.sort == AppSortOption::recentlyUsed;
    // A cell's row includes the activity text, unlike the cached rows. Changing to or from the
    // order by recent use therefore drops all the cells, while a change between two other orders
    // keeps them.
    if (activity != cellsShowActivity_) {
        for (auto& cells : appCells_) std::ranges::fill(cells, std::array<AppGridCell, 2>{});
        cellsShowActivity_ = activity;
    }
    const bool ticked = store_ && store_->selectedAppIDs().contains(source_.ids[index]);
    auto& cell = appCells_[member ? 1 : 0][index][ticked ? 1 : 0];
    if (!cell.get()) {
        auto row = std::make_shared<AppListModel::Row>();
        appRowInto(index, member, *row);
        cell = AppGridCell(std::move(row));
    }
    return cell;
}

// Brings the list to the current keys. The argument says how far rows whose key was there before
// can be trusted: unchanged, changed in activity alone, or to be filled again.
void UninstallerViewModel::applyList(KeptRows kept) {
    auto keys = keysOf(false);
    const auto make = [&](std::size_t k) { return rowOfKey(keys[k], false); };
    switch (kept) {
    case KeptRows::same:
        listRows_.apply(keys, make, false);
        return;
    case KeptRows::otherActivity:
        // Only an app's or a suite's activity shows under one order only.
        listRows_.apply(keys, make, [&](std::size_t k, AppListModel::Row& row) {
            const auto key = keys[k];
            const auto index = key / uninstallerRowKinds;
            const auto kind = static_cast<UninstallerRowKind>(key % uninstallerRowKinds);
            if (kind == UninstallerRowKind::note) return false;
            QString activity;
            // In the other orders the text stays empty, which clears what the order by recent use
            // had put there. The return value tells whether the row changed, so equal texts leave
            // it alone.
            if (picks_.sort == AppSortOption::recentlyUsed)
                activity = kind == UninstallerRowKind::group ? suiteActivity(index) : appActivity(index);
            if (row.activity == activity) return false;
            row.activity = std::move(activity);
            return true;
        });
        return;
    case KeptRows::remade:
        listRows_.apply(keys, make, appListRemadeInto(spareRow_, [&](std::size_t k, AppListModel::Row& row) {
                            rowOfKeyInto(keys[k], false, row);
                        }));
        return;
    }
}

// Lays the cells out into lines of tiles and, under the line of the open suite, one tray with its
// members. A search lists no suites, so it has no tray even if the store still names an open one.
void UninstallerViewModel::rebuildGrid() {
    const auto cells = keysOf(true);
    // The open suite's tray, while the suite is one of the entries: its
    // place among the cells and its entry in the source.
    std::optional<std::size_t> openCell;
    std::size_t open = 0;
    if (store_ && store_->openGridAppGroupID() && !picks_.isSearching)
        for (std::size_t k = 0; k < picks_.shown.size() && !openCell; ++k) {
            const auto& group = source_.entries[picks_.shown[k]].group;
            if (group && group->id == *store_->openGridAppGroupID()) {
                // Two numbers are needed: the place among the cells sets where the tray goes, the
                // entry index finds the suite and its members.
                openCell = k;
                open = picks_.shown[k];
            }
        }
    const auto members = openCell ? source_.membersInOrder(open, picks_.sort) : std::vector<std::size_t>{};
    // Each line by key, with its layouts: one for a line of tiles, one for
    // each line of members in the tray under the open suite's line. A line
    // of tiles is known by its first cell, the tray by its suite.
    // Each line's layouts lie together, from the line's first one (in
    // `lineStarts`) to the next line's: a flat list, since a search that
    // lists every app makes hundreds of lines.
    const auto layouts = appGridLines(cells.size(), openCell, members.size());
    std::vector<std::size_t> keys;
    std::vector<std::size_t> lineStarts;
    keys.reserve(layouts.size());
    lineStarts.reserve(layouts.size() + 1);
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        const bool tiles = layouts[k].kind == AppGridLine::Kind::tiles;
        // Each line of tiles starts a line of its own, but tray layouts that follow one another
        // join into one. Even keys are tiles and odd ones the tray, so an odd last key means the
        // tray has begun. Tiles from cells 0 and 4, two tray layouts for entry 3, then tiles from
        // cell 8 give keys 0, 8, 7, 16 and starts 0, 1, 2, 4.
        if (tiles || keys.empty() || keys.back() % 2 == 0) {
            keys.push_back(tiles ? 2 * layouts[k].first : 2 * open + 1);
            lineStarts.push_back(k);
        }
    }
    // A closing bound, so that the length of the last line can be taken as the difference to the
    // next start like the others.
    lineStarts.push_back(layouts.size());
    // A line of tiles is made into the line it is given, its tiles over
    // the tiles there, which keeps their storage; it sets every value.
    const auto makeLine = [&](std::size_t k, AppGridLinesModel::Line& tiles) {
        const auto runs = std::span(layouts).subspan(lineStarts[k], lineStarts[k + 1] - lineStarts[k]);
        if (runs.front().kind == AppGridLine::Kind::tiles) {
            static const QString kind = QStringLiteral("tiles");
            const auto& layout = runs.front();
            tiles.id = "line:" + std::to_string(layout.first);
            tiles.kind = kind;
            tiles.cellLines.resize(1);
            auto& run = tiles.cellLines.front();
            run.resize(layout.count);
            for (std::size_t c = 0; c < run.size(); ++c) run[c] = cellOfKey(cells[layout.first + c]);
            tiles.emptyCells = static_cast<int>(layout.emptyCells);
            tiles.name = QString();
            tiles.detail = QString();
            tiles.groupState = 0;
            tiles.isSelectable = false;
            tiles.groupRowID.clear();
            tiles.noteText = QString();
            tiles.noteOpenTitle = QString();
            tiles.accessibleName = QString();
            return;
        }
        // The tray is built in a fresh line and then moved into place, so its note texts are empty
        // when the suite has no uninstaller, whatever the given line held.
        AppGridLinesModel::Line line;
        // The tray's lines of members make one tray under the suite's line.
        const auto& suite = *source_.entries[open].group;
        const auto group = groupRow(open, true);
        line.id = "tray:" + suite.id;
        line.kind = QStringLiteral("tray");
        line.groupRowID = group.id;
        line.name = group.name;
        line.detail = group.detail;
        line.groupState = group.groupState;
        line.isSelectable = group.isSelectable;
        line.accessibleName = QString::fromStdString(
            formatLocalized("%@, %lld apps", {suite.name, static_cast<long long>(members.size())}));
        if (const auto* uninstaller = suiteUninstallerOf(open)) {
            line.noteText = QString::fromStdString(formatLocalized("%@ comes with its own uninstaller.", {suite.name}));
            line.noteOpenTitle = QString::fromStdString(formatLocalized("Open %@", {uninstaller->name}));
        }
        // Each layout adds one line of member cells. The count of empty cells is overwritten each
        // time, so it ends as that of the last line, the one that can be partly filled.
        for (const auto& layout : runs) {
            auto& run = line.cellLines.emplace_back();
            // Asking for the member form gives the ids their prefix, which keeps a member's cell
            // apart from a tile and lets listedApp accept it.
            for (std::size_t c = 0; c < layout.count; ++c) run.push_back(appCell(members[layout.first + c], true));
            line.emptyCells = static_cast<int>(layout.emptyCells);
        }
        tiles = std::move(line);
    };
    gridRows_.apply(std::move(keys), makeLine);
}

// Takes a new snapshot from the store and renews all that is indexed by it. The steps have an
// order: old values are moved out, inputs and source are taken, indexes and caches are sized to
// them, and rebuild comes last because it reads them all.
void UninstallerViewModel::reload() {
    // What the store's last values made goes to a worker to be freed:
    // thousands of apps and rows let go here would leave the allocator
    // merging their chunks in the next keystroke's allocations.
    struct Made {
        AppListInputs inputs;
        AppListSource source;
        std::vector<std::optional<AppListModel::Row>> appRows;
        std::vector<std::optional<AppListModel::Row>> memberRows;
    };
    releaseOnPool(std::make_shared<Made>(
        Made{std::move(inputs_), std::move(source_), std::move(appRows_), std::move(memberRows_)}));
    // The members were moved from just above and hold nothing to rely on, so each is assigned
    // again before it is read. The source is built from inputs_, which must come first.
    inputs_ = inputs();
    source_ = makeAppListSource(inputs_);
    const auto apps = source_.apps.size();
    const auto entries = source_.entries.size();
    appIndexOf_.clear();
    appIndexOf_.reserve(apps);
    // If two apps shared an id, emplace would keep the first, so a lookup by id would lead to that
    // one.
    for (std::size_t k = 0; k < apps; ++k) appIndexOf_.emplace(source_.ids[k], k);
    entryOfApp_.assign(apps, 0);
    suiteIndexOf_.clear();
    for (std::size_t e = 0; e < entries; ++e) {
        // The way back from an app to its entry, which tells listedApp whether the app is in a
        // suite and refreshSelection which suite to redraw.
        for (const auto app : source_.entryApps[e]) entryOfApp_[app] = e;
        if (source_.entries[e].group) suiteIndexOf_.emplace(source_.entryIDs[e], e);
    }
    appRows_.assign(apps, std::nullopt);
    memberRows_.assign(apps, std::nullopt);
    // Each cache has to match the new counts, as the row makers index them without a bounds check.
    // Old contents go too, since an index may now mean another app.
    for (auto& cells : appCells_) cells.assign(apps, {});
    for (auto& rows : suiteRows_) rows.assign(entries, std::nullopt);
    suiteFolders_.assign(entries, QString());
    appActivities_.assign(apps, std::nullopt);
    suiteActivities_.assign(entries, std::nullopt);
    folderTexts_.clear();
    // Room for the longest the list and the grid can grow to, taken now
    // rather than by the first search, which lists every app by itself.
    listRows_.reserve(apps + entries, uninstallerRowKinds * std::max(apps, entries));
    gridRows_.reserve(apps / 4 + entries / 4 + 8, apps + entries);
    // The same key can now stand for other values, so the next rebuild has to fill even the rows
    // whose keys stay.
    listRowsMayDiffer_ = true;
    rowMakerNext_ = 0;
    idleOrdersMade_ = 0;
    idleActivitiesMade_ = 0;
    // Starts after this call has returned to the event loop. By then rebuild has made the rows it
    // needs, and makeIdleRows passes over them.
    if (apps > 0) rowMaker_.start();
    // A new measurement replaces a chosen size order; it stays replaced.
    const bool measured = inputs_.hasMeasuredAllTotals;
    if (wasMeasured_ && !measured && needsFullMeasurement(selectedSort_)) selectedSort_ = AppSortOption::nameAZ;
    // Remembered so that only the step from measured to unmeasured resets the order; a size order
    // is not touched by reloads that stay measured.
    wasMeasured_ = measured;
    rebuild();
}

// Picks what the search and order show in the present snapshot and brings the list, the grid and
// the frame up to date. It can run at each keystroke, so it reuses the rows it can.
void UninstallerViewModel::rebuild() {
    picks_ = pickAppList(inputs_, state(), source_);
    // "Opened today" turns at the local midnight.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    // One number for each local day: the day of the year is at most 365, so a factor of 1000 keeps
    // years apart. 31 December 2024 gives 124365 and 1 January 2025 gives 125000.
    const int today = local.tm_year * 1000 + local.tm_yday;
    // The rows a keystroke keeps are as they were, unless the store's values,
    // the order or the day changed since they were made.
    auto kept = listRowsMayDiffer_             ? KeptRows::remade
                : picks_.sort != listRowsSort_ ? KeptRows::otherActivity
                                               : KeptRows::same;
    if (today != activityDay_) {
        appActivities_.assign(source_.apps.size(), std::nullopt);
        suiteActivities_.assign(source_.entries.size(), std::nullopt);
        // Cells made in another order carry no activity text, so a new day leaves them valid.
        if (cellsShowActivity_)
            for (auto& cells : appCells_) std::ranges::fill(cells, std::array<AppGridCell, 2>{});
        activityDay_ = today;
        // Overrides the choice above: even with the same order, the rows on show may hold texts of
        // the day before.
        kept = KeptRows::remade;
    }
    // Records the ticks the rows are about to be made with. refreshSelection compares against
    // this, so it has to match what the views show.
    shownSelection_ = store_ ? store_->selectedAppIDs() : std::set<std::string>{};
    applyList(kept);
    listRowsMayDiffer_ = false;
    // Remembered as the order of the rows now in the list, so that the next rebuild can tell
    // whether their activity texts still fit.
    listRowsSort_ = picks_.sort;
    rebuildGrid();
    emit planChanged();
    refreshFrame();
}

void UninstallerViewModel::rebuildList() {
    // The suite's row keeps its key when it opens or closes but changes its open state, so kept
    // rows have to be filled again.
    applyList(KeptRows::remade);
}

// Redraws just what a change of selection touches: the changed apps, their suites and an open
// tray's header. The order and the set of listed rows are left alone.
void UninstallerViewModel::refreshSelection() {
    if (!store_) return;
    const auto& selected = store_->selectedAppIDs();
    // Holds the ids ticked or unticked since the views were last brought up to date. Shown a and b
    // against selected b and c give a and c; flipping those two in the shown set makes it b and c.
    // The comparison needs both sets in sorted order.
    std::vector<std::string> changed;
    std::ranges::set_symmetric_difference(shownSelection_, selected, std::back_inserter(changed));
    // The shown ticks follow by the changes alone, not by a copy of them all.
    for (const auto& id : changed)
        if (shownSelection_.erase(id) == 0) shownSelection_.insert(id);
    // Swaps in a new cell where the id matches and leaves the other cells of the line shared as
    // they were.
    const auto updateGridCell = [this](const std::string& cellID, const auto& made) {
        gridRows_.update(gridRows_.lineOfCell(cellID), [&](AppGridLinesModel::Line& line) {
            for (auto& run : line.cellLines)
                for (auto& cell : run)
                    if (cell->id == cellID) cell = made();
        });
    };
    // A set, so a suite with several changed members is redrawn once, after all of its members.
    std::set<std::size_t> groups;
    for (const auto& id : changed) {
        const auto mark = [&](AppListModel::Row& shown) { markAppSelection(shown, id); };
        const auto app = appIndexOf_.find(id);
        // An app may be on show by itself or as a member, so both ids are tried; the list skips an
        // id it has no row for.
        for (const bool member : {false, true}) {
            const auto rowID = member ? "member:" + id : id;
            if (const int row = listRows_.rowOf(rowID); row >= 0) listRows_.update(row, mark);
            if (app != appIndexOf_.end()) updateGridCell(rowID, [&] { return appCell(app->second, member); });
        }
        if (app != appIndexOf_.end()) {
            const auto entry = entryOfApp_[app->second];
            if (source_.entries[entry].group) groups.insert(entry);
        }
    }
    // A search shows apps without their suites, so there is no suite row, tile or tray to bring up
    // to date.
    if (picks_.isSearching) return;
    for (const auto entry : groups) {
        const auto& id = source_.entryIDs[entry];
        const auto mark = [&](AppListModel::Row& shown) { markGroupSelection(shown, entry); };
        if (const int row = listRows_.rowOf(id); row >= 0) listRows_.update(row, mark);
        updateGridCell(id,
                       [&] { return AppGridCell(std::make_shared<const AppListModel::Row>(groupRow(entry, true))); });
        // An open tray's header shows its suite's box and count.
        const int tray = gridRows_.trayLine();
        if (tray >= 0 && gridRows_.lines()[static_cast<std::size_t>(tray)].groupRowID == id)
            gridRows_.update(tray, [&](AppGridLinesModel::Line& line) {
                // A scratch row: markGroupSelection fills in the state and the detail, and the
                // tray takes those two and keeps its members and note.
                AppListModel::Row group;
                group.id = id;
                markGroupSelection(group, entry);
                line.groupState = group.groupState;
                line.detail = group.detail;
            });
    }
}

// Settles which section is shown, then tells the interface to read the tabs and counts again.
void UninstallerViewModel::refreshFrame() {
    // A section with nothing left to show gives way to the installed apps.
    if (store_ && !store_->isDeleting()) {
        // Held back during a deletion, so the section does not change under the user as its rows
        // go. If setting the section signals back into this method, the nested call finds the
        // installed apps chosen and goes no further.
        if ((store_->uninstallSection() == UninstallSection::leftovers && !showsLeftoversTab()) ||
            (store_->uninstallSection() == UninstallSection::commandLineTools && !showsToolsTab()))
            store_->setUninstallSection(UninstallSection::installedApps);
    }
    emit frameChanged();
}

}  // namespace vantorel::Uninstaller
