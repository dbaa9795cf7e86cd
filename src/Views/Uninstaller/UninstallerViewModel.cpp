#include "UninstallerViewModel.h"

#include <QVariantMap>

#include <algorithm>
#include <ctime>
#include <iterator>

#include "AppFoldersRules.h"
#include "AppGridLines.h"
#include "AppGroupFan.h"
#include "Platform/UserDefaults.h"
#include "Services/Store/AppFolderAdding.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

namespace {

QString uninstallerText(const std::string& text) {
    return QString::fromStdString(text);
}
QString uninstallerLocalized(std::string_view key) {
    return QString::fromStdString(localized(key));
}

// The fan's icon side on a tile of the grid and in a row of the list.
constexpr double uninstallerTileFanSide = 46;
constexpr double uninstallerRowFanSide = 26;

constexpr const char* uninstallerLastScanHelp = "From the last scan. Brisklet is checking it again.";

std::string uninstallerFolderOf(const InstalledApp& app) {
    return displayDirectoryPath(app.bundleURL.parent_path());
}

std::string uninstallerSizeText(const AppRowSize& size) {
    return size.isPending ? std::string("—") : formatBytes(size.bytes);
}

}  // namespace

UninstallerViewModel::UninstallerViewModel(QObject* parent) : QObject(parent) {}

void UninstallerViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        for (auto signal :
             {&KestroStore::installedAppsChanged, &KestroStore::removableBytesByAppIDChanged,
              &KestroStore::lastScanRowsChanged, &KestroStore::appSuiteGroupsChanged,
              &KestroStore::isScanningInstalledAppsChanged, &KestroStore::hasCompletedInstalledAppsScanChanged})
            connections_.push_back(connect(store_, signal, this, [this] { reload(); }));
        for (auto signal : {&KestroStore::uninstallSectionChanged, &KestroStore::orphanLeftoversChanged,
                            &KestroStore::commandLineToolsChanged, &KestroStore::isScanningOrphansChanged,
                            &KestroStore::isScanningCommandLineToolsChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, [this] { refreshFrame(); }));
        connections_.push_back(connect(store_, &KestroStore::uninstallerFocusChanged, this, [this] { applyFocus(); }));
        connections_.push_back(
            connect(store_, &KestroStore::expandedListAppGroupIDsChanged, this, [this] { rebuild(); }));
        connections_.push_back(
            connect(store_, &KestroStore::openGridAppGroupIDChanged, this, [this] { rebuildGrid(); }));
        // A tick touches its row and its suite's row only; the list stays.
        connections_.push_back(
            connect(store_, &KestroStore::selectedAppIDsChanged, this, [this] { refreshSelection(); }));
    }
    emit storeChanged();
    emit viewModeChanged();
    reload();
    refreshFrame();
}

void UninstallerViewModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    // Editing the text turns a requested app back into an ordinary search.
    if (focus_ && query_.toStdString() != focus_->name) focus_.reset();
    emit queryChanged();
    rebuild();
}

AppListState UninstallerViewModel::state() const {
    return {query_.toStdString(), focus_, selectedSort_};
}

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
    return uninstallerText(std::string(rawValue(plan_.sort)));
}
QString UninstallerViewModel::sortShortName() const {
    return uninstallerLocalized(shortDisplayName(plan_.sort));
}
QString UninstallerViewModel::sortDisplayName() const {
    return uninstallerLocalized(displayName(plan_.sort));
}

QVariantList UninstallerViewModel::sortOptions() const {
    QVariantList options;
    for (const auto option : allAppSortOptions()) {
        options.push_back(QVariantMap{
            {QStringLiteral("value"), uninstallerText(std::string(rawValue(option)))},
            {QStringLiteral("label"), uninstallerLocalized(displayName(option))},
            {QStringLiteral("enabled"), !needsFullMeasurement(option) || inputs_.hasMeasuredAllTotals},
        });
    }
    return options;
}

QString UninstallerViewModel::viewMode() const {
    if (store_ && store_->defaults()) {
        const auto value = store_->defaults()->object(viewModeKey);
        if (value && value->is_string() && value->get<std::string>() == "list") return QStringLiteral("list");
    }
    return QStringLiteral("grid");
}

void UninstallerViewModel::setViewMode(const QString& mode) {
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

UninstallerViewModel::ContentState UninstallerViewModel::contentState() const {
    if (!store_) return ContentState::Waiting;
    if (inputs_.installedApps.empty() && inputs_.savedApps.empty()) {
        if (store_->isScanningInstalledApps()) return ContentState::Loading;
        return store_->hasCompletedInstalledAppsScan() ? ContentState::NoApps : ContentState::Waiting;
    }
    if (!plan_.entries.empty()) return ContentState::Apps;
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
        return uninstallerLocalized("Looking for apps…");
    case ContentState::Apps:
        break;
    }
    return {};
}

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

void UninstallerViewModel::appear() {
    if (!store_) return;
    store_->requestScanIfNeeded({ScanStep::apps, ScanStep::leftovers, ScanStep::commandLineTools});
    applyFocus();
}

void UninstallerViewModel::applyFocus() {
    if (!store_ || !store_->uninstallerFocus()) return;
    const auto focus = *store_->uninstallerFocus();
    store_->setUninstallerFocus(std::nullopt);
    focus_ = focus;
    query_ = QString::fromStdString(focus.name);
    emit queryChanged();
    rebuild();
}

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
    if (!option || *option == selectedSort_) return;
    selectedSort_ = *option;
    rebuild();
}

const AppListEntry* UninstallerViewModel::entryOf(const std::string& rowID) const {
    for (const auto& entry : plan_.entries) {
        if (entry.id() == rowID) return &entry;
        if (entry.group)
            for (const auto& app : entry.apps)
                if ("member:" + app.id() == rowID) return &entry;
    }
    return nullptr;
}

const AppListEntry* UninstallerViewModel::entryOf(int row) const {
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    return entryOf(rows[static_cast<std::size_t>(row)].id);
}

std::vector<std::string> UninstallerViewModel::liveMemberIDs(const AppListEntry& entry) const {
    std::vector<std::string> ids;
    for (const auto& app : entry.apps)
        if (!plan_.savedPaths.contains(app.bundleURL.string())) ids.push_back(app.id());
    return ids;
}

void UninstallerViewModel::toggleRow(int row) {
    if (!store_) return;
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const auto& shown = rows[static_cast<std::size_t>(row)];
    if (!shown.isSelectable) return;
    if (shown.kind == QLatin1String("group")) {
        toggleGroupExpanded(row);
        return;
    }
    const auto id = shown.kind == QLatin1String("member") ? shown.id.substr(7) : shown.id;
    store_->toggleAppSelected(id);
}

void UninstallerViewModel::toggleGroupSelection(int row) {
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    toggleGroupSelectionOf(QString::fromStdString(rows[static_cast<std::size_t>(row)].id));
}

void UninstallerViewModel::toggleGroupSelectionOf(const QString& groupRowID) {
    if (!store_) return;
    const auto* entry = entryOf(groupRowID.toStdString());
    if (!entry || !entry->group) return;
    const auto live = liveMemberIDs(*entry);
    if (live.empty()) return;
    const bool all = groupSelection(live, store_->selectedAppIDs()) == GroupSelection::all;
    store_->setAppsSelected(live, !all);
}

void UninstallerViewModel::toggleCell(const QString& rowID) {
    if (!store_) return;
    const auto id = rowID.toStdString();
    const auto* entry = entryOf(id);
    if (!entry) return;
    if (entry->group && entry->id() == id) {
        toggleGridGroup(rowID);
        return;
    }
    const auto appID = id.starts_with("member:") ? id.substr(7) : id;
    for (const auto& app : entry->apps)
        if (app.id() == appID && !plan_.savedPaths.contains(app.bundleURL.string())) store_->toggleAppSelected(appID);
}

void UninstallerViewModel::toggleGridGroup(const QString& groupRowID) {
    if (!store_) return;
    const auto* entry = entryOf(groupRowID.toStdString());
    if (!entry || !entry->group || entry->id() != groupRowID.toStdString()) return;
    store_->setOpenGridAppGroupID(toggledOpenGridGroup(store_->openGridAppGroupID(), entry->group->id));
}

void UninstallerViewModel::openSuiteUninstallerOf(const QString& groupRowID) {
    if (!store_) return;
    const auto* entry = entryOf(groupRowID.toStdString());
    if (!entry) return;
    if (const auto* uninstaller = suiteUninstallerOf(*entry)) store_->openSuiteUninstaller(uninstaller->bundleURL);
}

void UninstallerViewModel::toggleGroupExpanded(int row) {
    if (!store_) return;
    const auto* entry = entryOf(row);
    if (!entry || !entry->group) return;
    auto expanded = store_->expandedListAppGroupIDs();
    if (!expanded.erase(entry->group->id)) expanded.insert(entry->group->id);
    store_->setExpandedListAppGroupIDs(std::move(expanded));
}

const InstalledApp* UninstallerViewModel::suiteUninstallerOf(const AppListEntry& entry) const {
    if (!entry.group || !entry.group->uninstallerID) return nullptr;
    for (const auto& app : entry.apps)
        if (app.id() == *entry.group->uninstallerID) return &app;
    return nullptr;
}

void UninstallerViewModel::openSuiteUninstaller(int row) {
    if (!store_) return;
    const auto& rows = listRows_.rows();
    if (row < 0 || row >= static_cast<int>(rows.size()) ||
        rows[static_cast<std::size_t>(row)].kind != QLatin1String("note"))
        return;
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
    QPointer<UninstallerViewModel> self(this);
    QPointer<KestroStore> store(store_);
    const std::filesystem::path path = folder.toLocalFile().toStdString();
    startFlow([self, store, path](RunningFlow&) -> QCoro::Task<> {
        if (!store) co_return;
        const auto refusal = co_await AppFolderAdding::add(path, *store);
        if (self) self->setFolderMessage(refusal ? QString::fromStdString(*refusal) : QString());
    });
}

QString UninstallerViewModel::folderAlertTitle() const {
    return QString::fromStdString(AppFolderAdding::refusalTitle());
}

QUrl UninstallerViewModel::folderPickerStart() const {
    return appFolderPickerStart();
}

AppListModel::Row UninstallerViewModel::appRow(const InstalledApp& app, const QString& kind) const {
    const auto appID = app.id();
    const bool member = kind == QLatin1String("member");
    auto key = member ? "member:" + appID : appID;
    auto cached = appRowCache_.find(key);
    if (cached == appRowCache_.end()) {
        AppListModel::Row row;
        const bool saved = plan_.savedPaths.contains(app.bundleURL.string());
        row.id = key;
        row.kind = kind;
        row.name = QString::fromStdString(app.name);
        row.bundlePath = QString::fromStdString(app.bundleURL.string());
        const auto size = displayedSize(inputs_, app, saved);
        row.sizeText = QString::fromStdString(uninstallerSizeText(size));
        row.isSizePending = size.isPending;
        row.isFromLastScan = saved;
        row.isSelectable = !saved;
        auto location = uninstallerFolderOf(app);
        if (app.homebrewCask)
            location = formatLocalized("%@ · Installed by Homebrew", {location});
        else if (app.volumeName)
            location = formatLocalized("%@ · On %@", {location, *app.volumeName});
        row.detail = QString::fromStdString(location);
        if (app.volumeName) row.driveLabel = QString::fromStdString(formatLocalized("On %@", {*app.volumeName}));
        const auto activity = activityLabel(plan_.sort, app, std::chrono::system_clock::now());
        row.activity = activity ? QString::fromStdString(*activity) : QString();
        cached = appRowCache_.emplace(std::move(key), std::move(row)).first;
    }
    auto row = cached->second;
    markAppSelection(row, appID);
    return row;
}

void UninstallerViewModel::markAppSelection(AppListModel::Row& row, const std::string& appID) const {
    // Every row says one of three texts: taken once, shared by all.
    static const QString lastScan = uninstallerLocalized(uninstallerLastScanHelp);
    static const QString ticked = uninstallerLocalized("Selected");
    static const QString unticked = uninstallerLocalized("Not selected");
    row.isSelected = !row.isFromLastScan && store_ && store_->selectedAppIDs().contains(appID);
    row.accessibleValue = row.isFromLastScan ? lastScan : row.isSelected ? ticked : unticked;
}

void UninstallerViewModel::markGroupSelection(AppListModel::Row& row, const AppListEntry& entry) const {
    static const std::set<std::string> noSelection;
    const auto& selected = store_ ? store_->selectedAppIDs() : noSelection;
    const auto live = liveMemberIDs(entry);
    const auto state = groupSelection(live, selected);
    row.groupState = static_cast<int>(state);
    row.isSelected = state == GroupSelection::all;
    int ticked = 0;
    for (const auto& id : live) ticked += selected.contains(id) ? 1 : 0;
    // Where the suite lives: the folder holding the suite's folder.
    const auto home = displayDirectoryPath(std::filesystem::path(entry.group->id).parent_path());
    row.countLine = QString::fromStdString(groupCountLine(static_cast<int>(entry.apps.size()), ticked));
    row.detail = QString::fromStdString(home) + QStringLiteral(" · ") + row.countLine;
    row.accessibleValue = uninstallerLocalized(row.isSelected ? "Selected" : "Not selected");
}

AppListModel::Row UninstallerViewModel::groupRow(const AppListEntry& entry, bool grid) const {
    // Kept with the app rows: a suite's fan, size and texts change with the
    // store's values, not with a keystroke or a tick.
    auto key = (grid ? "tile:" : "row:") + entry.id();
    auto cached = appRowCache_.find(key);
    if (cached == appRowCache_.end()) cached = appRowCache_.emplace(std::move(key), suiteRow(entry, grid)).first;
    auto row = cached->second;
    markGroupSelection(row, entry);
    if (store_)
        row.isExpanded = grid ? store_->openGridAppGroupID() == entry.group->id
                              : store_->expandedListAppGroupIDs().contains(entry.group->id);
    return row;
}

AppListModel::Row UninstallerViewModel::suiteRow(const AppListEntry& entry, bool grid) const {
    AppListModel::Row row;
    row.id = entry.id();
    row.kind = QStringLiteral("group");
    row.name = QString::fromStdString(entry.group->name);
    // A suite's icon is its fan's lead; the fan shows the first three.
    const auto fan = fanOrder(entry.apps, entry.group->name);
    row.bundlePath = QString::fromStdString((fan.empty() ? entry.apps.front() : fan.front()).bundleURL.string());
    const double iconSide = grid ? uninstallerTileFanSide : uninstallerRowFanSide;
    const auto rest = fanIcons(fan.size(), false, !grid, iconSide);
    const auto spread = fanIcons(fan.size(), true, !grid, iconSide);
    for (std::size_t k = 0; k < rest.size(); ++k)
        row.fan.push_back({QString::fromStdString(fan[k].bundleURL.string()), rest[k].angleDegrees, rest[k].offset,
                           spread[k].angleDegrees, spread[k].offset, rest[k].isOnTop});
    // Drawn from the last to the lead, so the lead lies on top.
    std::ranges::reverse(row.fan);
    const auto size = displayedSize(inputs_, entry.apps, plan_.savedPaths);
    row.sizeText = QString::fromStdString(uninstallerSizeText(size));
    if (grid) {
        // A tile names its count of apps, and their size once it is known.
        auto text = groupCountLine(static_cast<int>(entry.apps.size()), 0);
        if (!size.isPending) text += " · " + formatBytes(size.bytes);
        row.sizeText = QString::fromStdString(text);
    }
    row.isSizePending = size.isPending;
    row.isFromLastScan = size.isFromLastScan;
    row.isSelectable = !liveMemberIDs(entry).empty();
    const auto activity = activityLabel(plan_.sort, entry.apps, std::chrono::system_clock::now());
    row.activity = activity ? QString::fromStdString(*activity) : QString();
    return row;
}

std::vector<AppListModel::Row> UninstallerViewModel::rowsOf(bool grid) const {
    std::vector<AppListModel::Row> rows;
    rows.reserve(plan_.entries.size());
    for (const auto& entry : plan_.entries) {
        if (!entry.group) {
            rows.push_back(appRow(entry.apps.front(), QStringLiteral("app")));
            continue;
        }
        rows.push_back(groupRow(entry, grid));
        if (grid || !rows.back().isExpanded) continue;
        // The suite's own uninstaller, when listed, is offered first.
        if (const auto* uninstaller = suiteUninstallerOf(entry)) {
            AppListModel::Row note;
            note.id = "note:" + entry.group->id;
            note.kind = QStringLiteral("note");
            note.name =
                QString::fromStdString(formatLocalized("%@ comes with its own uninstaller.", {entry.group->name}));
            note.detail = QString::fromStdString(formatLocalized("Open %@", {uninstaller->name}));
            note.bundlePath = QString::fromStdString(uninstaller->bundleURL.string());
            note.isSelectable = false;
            rows.push_back(std::move(note));
        }
        for (const auto& app : entry.apps) rows.push_back(appRow(app, QStringLiteral("member")));
    }
    return rows;
}

void UninstallerViewModel::rebuildGrid() {
    auto cells = rowsOf(true);
    // The open suite's tray, while the suite is one of the entries.
    std::optional<std::size_t> openEntry;
    if (store_ && store_->openGridAppGroupID())
        for (std::size_t k = 0; k < plan_.entries.size() && !openEntry; ++k)
            if (plan_.entries[k].group && plan_.entries[k].group->id == *store_->openGridAppGroupID()) openEntry = k;
    const auto* open = openEntry ? &plan_.entries[*openEntry] : nullptr;
    std::vector<AppGridLinesModel::Line> lines;
    lines.reserve(cells.size() / 4 + 2);
    for (const auto& layout : appGridLines(cells.size(), openEntry, open ? open->apps.size() : 0)) {
        if (layout.kind == AppGridLine::Kind::tiles) {
            AppGridLinesModel::Line line;
            line.id = "line:" + std::to_string(layout.cells.front());
            line.kind = QStringLiteral("tiles");
            auto& run = line.cellLines.emplace_back();
            for (const auto k : layout.cells) run.push_back(std::move(cells[k]));
            line.emptyCells = static_cast<int>(layout.emptyCells);
            lines.push_back(std::move(line));
            continue;
        }
        // The tray's lines of members make one tray under the suite's line.
        if (lines.empty() || lines.back().kind != QLatin1String("tray")) {
            const auto& group = lines.back().cellLines.front()[*openEntry % 4];
            AppGridLinesModel::Line tray;
            tray.id = "tray:" + open->group->id;
            tray.kind = QStringLiteral("tray");
            tray.groupRowID = group.id;
            tray.name = group.name;
            tray.detail = group.detail;
            tray.groupState = group.groupState;
            tray.isSelectable = group.isSelectable;
            tray.accessibleName = QString::fromStdString(
                formatLocalized("%@, %lld apps", {open->group->name, static_cast<long long>(open->apps.size())}));
            if (const auto* uninstaller = suiteUninstallerOf(*open)) {
                tray.noteText =
                    QString::fromStdString(formatLocalized("%@ comes with its own uninstaller.", {open->group->name}));
                tray.noteOpenTitle = QString::fromStdString(formatLocalized("Open %@", {uninstaller->name}));
            }
            lines.push_back(std::move(tray));
        }
        auto& tray = lines.back();
        auto& run = tray.cellLines.emplace_back();
        for (const auto k : layout.cells) run.push_back(appRow(open->apps[k], QStringLiteral("member")));
        tray.emptyCells = static_cast<int>(layout.emptyCells);
    }
    gridRows_.apply(std::move(lines));
}

void UninstallerViewModel::reload() {
    inputs_ = inputs();
    source_ = makeAppListSource(inputs_);
    appRowCache_.clear();
    // A new measurement replaces a chosen size order; it stays replaced.
    const bool measured = inputs_.hasMeasuredAllTotals;
    if (wasMeasured_ && !measured && needsFullMeasurement(selectedSort_)) selectedSort_ = AppSortOption::nameAZ;
    wasMeasured_ = measured;
    rebuild();
}

void UninstallerViewModel::rebuild() {
    plan_ = makeAppListPlan(inputs_, state(), source_);
    // A row's texts change with the store's values, which empty the cache,
    // and with the day and the order's activity line.
    const bool showsActivity = plan_.sort == AppSortOption::recentlyUsed;
    // "Opened today" turns at the local midnight.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    const int today = local.tm_year * 1000 + local.tm_yday;
    if (showsActivity != appRowCacheShowsActivity_ || today != appRowCacheDay_) {
        appRowCache_.clear();
        appRowCacheShowsActivity_ = showsActivity;
        appRowCacheDay_ = today;
    }
    groupOfApp_.clear();
    for (std::size_t k = 0; k < plan_.entries.size(); ++k)
        if (plan_.entries[k].group)
            for (const auto& member : plan_.entries[k].apps) groupOfApp_[member.id()] = k;
    shownSelection_ = store_ ? store_->selectedAppIDs() : std::set<std::string>{};
    listRows_.apply(rowsOf(false));
    rebuildGrid();
    emit planChanged();
    refreshFrame();
}

void UninstallerViewModel::refreshSelection() {
    if (!store_) return;
    const auto& selected = store_->selectedAppIDs();
    std::vector<std::string> changed;
    std::ranges::set_symmetric_difference(shownSelection_, selected, std::back_inserter(changed));
    shownSelection_ = selected;
    const auto updateGridCell = [this](const std::string& cellID, const auto& mark) {
        gridRows_.update(gridRows_.lineOfCell(cellID), [&](AppGridLinesModel::Line& line) {
            for (auto& run : line.cellLines)
                for (auto& cell : run)
                    if (cell.id == cellID) mark(cell);
        });
    };
    std::set<std::size_t> groups;
    for (const auto& id : changed) {
        const auto mark = [&](AppListModel::Row& shown) { markAppSelection(shown, id); };
        for (const auto& rowID : {id, "member:" + id}) {
            if (const int row = listRows_.rowOf(rowID); row >= 0) listRows_.update(row, mark);
            updateGridCell(rowID, mark);
        }
        if (const auto group = groupOfApp_.find(id); group != groupOfApp_.end()) groups.insert(group->second);
    }
    for (const auto k : groups) {
        const auto& entry = plan_.entries[k];
        const auto id = entry.id();
        const auto mark = [&](AppListModel::Row& shown) { markGroupSelection(shown, entry); };
        if (const int row = listRows_.rowOf(id); row >= 0) listRows_.update(row, mark);
        updateGridCell(id, mark);
        // An open tray's header shows its suite's box and count.
        const int tray = gridRows_.trayLine();
        if (tray >= 0 && gridRows_.lines()[static_cast<std::size_t>(tray)].groupRowID == id)
            gridRows_.update(tray, [&](AppGridLinesModel::Line& line) {
                AppListModel::Row group;
                group.id = id;
                markGroupSelection(group, entry);
                line.groupState = group.groupState;
                line.detail = group.detail;
            });
    }
}

void UninstallerViewModel::refreshFrame() {
    // A section with nothing left to show gives way to the installed apps.
    if (store_ && !store_->isDeleting()) {
        if ((store_->uninstallSection() == UninstallSection::leftovers && !showsLeftoversTab()) ||
            (store_->uninstallSection() == UninstallSection::commandLineTools && !showsToolsTab()))
            store_->setUninstallSection(UninstallSection::installedApps);
    }
    emit frameChanged();
}

}  // namespace vantorel::Uninstaller
