/*
 * Turns the store's tab, page and access state into the values the window shows, and turns sidebar
 * picks, activation and access changes into store calls and scans. A pick writes to the store,
 * whose signals come back through selectedTabDidChange and accessDidChange, which announce the new
 * navigation and may ask for a large files scan. Start-up work runs from contentAppeared through
 * runStartupMaintenance to scanIfNeeded. It depends on the store and on the start-up settings
 * taken from the shell, so both belong in place before the lifecycle turns active.
 */
#include "Views/Window/ContentViewModel.h"

#include "Services/Store/ScanFlows.h"
#include "Views/Window/NavAccessory.h"

namespace vantorel::window {

namespace {

// The prefix keeps tab rows apart from shortcut rows. selectedRows and sidebarRows both build
// their keys here, so a highlighted row matches a listed one.
QString tabRowName(Tab tab) {
    return QStringLiteral("nav.") + tabKey(tab);
}

QString shortcutRowName(ToolShortcut shortcut) {
    return QStringLiteral("shortcut.") + shortcutKey(shortcut);
}

const QString ramToolsRowName = QStringLiteral("nav.ramTools");

QString tabBodyName(TabBody body) {
    switch (body) {
    case TabBody::overview:
        return QStringLiteral("overview");
    case TabBody::everythingElse:
        return QStringLiteral("everythingElse");
    case TabBody::appCaches:
        return QStringLiteral("appCaches");
    case TabBody::browserCaches:
        return QStringLiteral("browserCaches");
    case TabBody::protection:
        return QStringLiteral("protection");
    case TabBody::devTools:
        return QStringLiteral("devTools");
    case TabBody::largeFiles:
        return QStringLiteral("largeFiles");
    case TabBody::uninstaller:
        return QStringLiteral("uninstaller");
    case TabBody::lockedLargeFiles:
        return QStringLiteral("lockedLargeFiles");
    case TabBody::lockedUninstaller:
        return QStringLiteral("lockedUninstaller");
    case TabBody::settings:
        return QStringLiteral("settings");
    }
    // Reached only by a value outside the cases above, which gives an empty name.
    return {};
}

QVariantMap tintOf(Tab tab) {
    const auto [light, dark] = KestroStore::tint(tab);
    return {{QStringLiteral("tintLight"), static_cast<int>(light)},
            {QStringLiteral("tintDark"), static_cast<int>(dark)}};
}

// "key" identifies the row for the highlight, while "tab" carries the bare key that chooseTab can
// parse.
QVariantMap tabRow(Tab tab) {
    QVariantMap row = tintOf(tab);
    row[QStringLiteral("kind")] = QStringLiteral("tab");
    row[QStringLiteral("key")] = tabRowName(tab);
    row[QStringLiteral("tab")] = tabKey(tab);
    // The overview's row is titled after the page, not the tab.
    row[QStringLiteral("title")] = tab == Tab::overview ? QStringLiteral("Viz Uvod") : KestroStore::displayName(tab);
    row[QStringLiteral("symbol")] = QString::fromLatin1(KestroStore::icon(tab));
    return row;
}

// The value lives inside the function, so it is built on first use and does not depend on the
// order in which other statics start.
std::optional<std::filesystem::path>& scannerDatabaseSetting() {
    static std::optional<std::filesystem::path> database;
    return database;
}

}  // namespace

// The setting is read when the engine is made and copied into its closure. A later
// setScannerDatabase therefore reaches only engines made after it, not a model that already
// exists.
ProtectionModel::Engine ContentViewModel::protectionEngine() {
    auto engine = ProtectionModel::liveEngine();
    if (const auto database = scannerDatabaseSetting()) {
        engine.installed = [database]() -> std::optional<VirusScanner> {
            auto scanner = VirusScanner::installed();
            // With no scanner installed the empty result passes through unchanged, so a database
            // alone never makes a scanner appear.
            if (scanner) scanner->database = database;
            return scanner;
        };
    }
    return engine;
}

void ContentViewModel::setScannerDatabase(std::optional<std::filesystem::path> database) {
    scannerDatabaseSetting() = std::move(database);
}

ContentViewModel::ContentViewModel(QObject* parent) : ContentViewModel(protectionEngine(), parent) {}

ContentViewModel::ContentViewModel(ProtectionModel::Engine protectionEngine, QObject* parent)
    : QObject(parent),
      protection_(new ProtectionModel(std::move(protectionEngine), this)),
      accessoryRefresh_([this] { refreshAccessories(); }) {
    // The Protection row spins exactly while the model scans.
    connect(protection_, &ProtectionModel::changed, this, &ContentViewModel::refreshAccessories);
}

// Moves every subscription from the old store to the new one, then announces all that depends on
// it. A null store is accepted and leaves the getters on their fallback values.
void ContentViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : storeConnections_) disconnect(connection);
    storeConnections_.clear();
    store_ = store;
    if (store_) {
        // Taken before the access signal is connected, so a store that already has access is not
        // mistaken for one that has just been granted it.
        knownAccess_ = store_->hasFullDiskAccess();
        storeConnections_ << connect(store_, &KestroStore::selectedTabChanged, this,
                                     &ContentViewModel::selectedTabDidChange);
        storeConnections_ << connect(store_, &KestroStore::overviewPageChanged, this,
                                     &ContentViewModel::navigationChanged);
        // Queued: the store records the access (and any grant) only after
        // it has announced the change.
        storeConnections_ << connect(store_, &KestroStore::hasFullDiskAccessChanged, this,
                                     &ContentViewModel::accessDidChange, Qt::QueuedConnection);
        storeConnections_ << connect(store_, &KestroStore::gatesChanged, this, &ContentViewModel::takesInputChanged);
    }
    // Any published property may move a phase or a figure.
    accessoryRefresh_.follow({store_.data(), diskStore_.data()});
    refreshAccessories();
    emit storeChanged();
    emit navigationChanged();
    emit takesInputChanged();
    // A new store may already be on the large files tab, in which case no tab change would arrive
    // to start this check.
    requestLargeFilesScanIfShown(false);
}

void ContentViewModel::setShell(QObject* shell) {
    if (shell_ == shell) return;
    shell_ = shell;
    // A shell of another type, or null, leaves the earlier start-up settings as they were.
    if (auto* app = dynamic_cast<shell::ShellApplication*>(shell)) startup_ = app->windowStartup();
    emit shellChanged();
}

void ContentViewModel::setIsLifecycleActive(bool active) {
    if (isLifecycleActive_ == active) return;
    isLifecycleActive_ = active;
    emit isLifecycleActiveChanged();
    // Onboarding has just finished: the start-up work runs now.
    if (active) contentAppeared();
}

QString ContentViewModel::toolShortcutKey() const {
    return toolShortcut_ ? shortcutKey(*toolShortcut_) : QString();
}

// Emits for itself, so the highlight moves even when the tab underneath stays the same.
void ContentViewModel::setToolShortcut(std::optional<ToolShortcut> shortcut) {
    if (toolShortcut_ == shortcut) return;
    toolShortcut_ = shortcut;
    emit navigationChanged();
}

void ContentViewModel::setShowsRAMTools(bool shows) {
    if (showsRAMTools_ == shows) return;
    showsRAMTools_ = shows;
    emit navigationChanged();
}

void ContentViewModel::setLargeFilesSearchQuery(const QString& query) {
    if (largeFilesSearchQuery_ == query) return;
    largeFilesSearchQuery_ = query;
    emit largeFilesSearchQueryChanged();
}

QString ContentViewModel::selectedTabKey() const {
    return store_ ? tabKey(store_->selectedTab()) : QString();
}

QString ContentViewModel::pageTitle() const {
    if (!store_) return {};
    return window::pageTitle(toolShortcut_, store_->selectedTab(), store_->overviewPage());
}

QString ContentViewModel::tabBodyKey() const {
    if (!store_) return {};
    return tabBodyName(tabBody(store_->selectedTab(), store_->overviewPage(), store_->hasFullDiskAccess()));
}

int ContentViewModel::headerClearance() const {
    if (!store_) return 0;
    return window::headerClearance(store_->selectedTab(), store_->overviewPage(), store_->hasFullDiskAccess());
}

QString ContentViewModel::tabSurface() const {
    return store_ ? window::tabSurface(store_->selectedTab()) : QStringLiteral("surfaceBase");
}

// Gives at most two keys: one for the tab or its shortcut, and one for the RAM tools, which can be
// lit beside either.
QStringList ContentViewModel::selectedRows() const {
    QStringList rows;
    if (store_) {
        const Tab tab = store_->selectedTab();
        // A shortcut active on its tab takes the highlight from the tab row.
        if (isShortcutSelected(toolShortcut_, tab))
            rows << shortcutRowName(*toolShortcut_);
        else
            rows << tabRowName(tab);
    }
    if (showsRAMTools_) rows << ramToolsRowName;
    return rows;
}

QVariantList ContentViewModel::sidebarRows() const {
    QVariantList rows;
    for (const auto& entry : sidebarEntries()) {
        QVariantMap row;
        switch (entry.kind) {
        case SidebarEntry::Kind::section:
            row[QStringLiteral("kind")] = QStringLiteral("section");
            row[QStringLiteral("title")] = entry.title;
            break;
        case SidebarEntry::Kind::tab:
            row = tabRow(entry.tab);
            break;
        case SidebarEntry::Kind::shortcut:
            row = tintOf(entry.tab);
            row[QStringLiteral("kind")] = QStringLiteral("shortcut");
            // An entry of this kind has to carry a shortcut, as the optional is read without a
            // check.
            row[QStringLiteral("key")] = shortcutRowName(*entry.shortcut);
            row[QStringLiteral("shortcut")] = shortcutKey(*entry.shortcut);
            row[QStringLiteral("title")] = entry.title;
            row[QStringLiteral("symbol")] = entry.symbol;
            break;
        }
        rows << row;
    }
    return rows;
}

QVariantMap ContentViewModel::settingsRow() const {
    return tabRow(Tab::settings);
}

// An unknown key changes nothing, not even the active shortcut.
void ContentViewModel::chooseTab(const QString& key) {
    const auto tab = tabFromKey(key);
    if (!store_ || !tab) return;
    setToolShortcut(std::nullopt);
    if (*tab == Tab::overview) store_->showOverviewSummary();
    store_->setSelectedTab(*tab);
}

// The shortcut is set before the tab, so selectedTabDidChange finds it matching the new tab and
// keeps it. Until the tab moves, selectedRows still gives the old tab's row.
void ContentViewModel::chooseShortcut(const QString& key) {
    const auto shortcut = shortcutFromKey(key);
    if (!store_ || !shortcut) return;
    setToolShortcut(shortcut);
    // An earlier search or earlier ticks would otherwise carry over into the duplicates view.
    if (*shortcut == ToolShortcut::duplicates) {
        setLargeFilesSearchQuery(QString());
        store_->largeFileSelection().setIds({});
    }
    if (*shortcut == ToolShortcut::storage) store_->showOverviewSummary();
    store_->setSelectedTab(tabOf(*shortcut));
    // Choosing the active shortcut again passes the early return in setToolShortcut, so the signal
    // is sent here as well.
    emit navigationChanged();
}

void ContentViewModel::selectedTabDidChange() {
    // Whatever changed the tab (a row, a menu, a key, another screen), a
    // shortcut of another tab ends.
    if (store_ && !isShortcutSelected(toolShortcut_, store_->selectedTab())) toolShortcut_.reset();
    emit navigationChanged();
    requestLargeFilesScanIfShown(false);
}

// Asks once per visit to the tab, or again when access changes. On arrival shown is true and
// largeFilesShown_ false, so a scan is requested; a second call with false then finds both true
// and returns. Leaving the tab clears the flag, so the next visit asks anew.
void ContentViewModel::requestLargeFilesScanIfShown(bool accessChanged) {
    const bool shown = store_ && store_->selectedTab() == Tab::largeFiles;
    const bool cameIntoView = shown && !largeFilesShown_;
    largeFilesShown_ = shown;
    if (!shown || (!cameIntoView && !accessChanged) || startup_.isRunningPreview || startup_.isRunningAsTestHost)
        return;
    // Queued only with access, without results, and when not already running.
    store_->requestScanIfNeeded({ScanStep::largeFiles});
}

// The large files request tests only the two start-up flags, so it does not wait for the lifecycle
// to be active.
bool ContentViewModel::mayRunStartupWork() const {
    return isLifecycleActive_ && !startup_.isRunningPreview && !startup_.isRunningAsTestHost;
}

void ContentViewModel::contentAppeared() {
    if (!mayRunStartupWork()) return;
    // The flow can outlive this object, so it holds a weak pointer and checks it before the call.
    QPointer<ContentViewModel> self(this);
    startFlow([self](RunningFlow&) -> QCoro::Task<> {
        if (self) co_await self->runStartupMaintenance();
    });
}

QCoro::Task<> ContentViewModel::runStartupMaintenance() {
    if (!mayRunStartupWork()) co_return;
    QPointer<ContentViewModel> self(this);
    // An overdue scheduled cleanup runs to its end before any scan is queued.
    if (auto sweep = startup_.overdueSweep) co_await sweep();
    // The object may be gone after the wait, so no member is touched before this check.
    // scanIfNeeded then tests the lifecycle again, as it may have ended during the sweep.
    if (self) self->scanIfNeeded();
}

void ContentViewModel::scanIfNeeded() {
    if (!store_ || !isLifecycleActive_ || startup_.isRunningPreview) return;
    // A grant made while the application was away opens the overview.
    if (store_->consumeFullDiskAccessGrant()) store_->setSelectedTab(Tab::overview);
    store_->startLaunchScans();
}

void ContentViewModel::applicationBecameActive() {
    if (!store_) return;
    // The store's access flag is kept current on every activation; the
    // store records each answer it publishes.
    store_->refreshPermission();
    if (!mayRunStartupWork()) return;
    // The flow needs only the store, so it holds that weakly and checks it on both sides of the
    // wait.
    QPointer<KestroStore> store(store_);
    startFlow([store](RunningFlow&) -> QCoro::Task<> {
        if (!store) co_return;
        const bool granted = co_await store->probeFullDiskAccess();
        if (store) store->applyFullDiskAccess(granted);
    });
}

// Runs from the event loop, so it compares the current access with the last one seen here. If
// access goes from false to true and back before delivery, both calls read false and nothing is
// scanned.
void ContentViewModel::accessDidChange() {
    const bool granted = store_ && store_->hasFullDiskAccess();
    const bool becameGranted = granted && !knownAccess_;
    const bool changed = granted != knownAccess_;
    knownAccess_ = granted;
    // Sent even without a net change, since the tab body and header clearance are worked out from
    // the access.
    emit navigationChanged();
    if (changed) requestLargeFilesScanIfShown(true);
    if (!becameGranted || !mayRunStartupWork()) return;
    // A grant while the window lives: the grant is taken here, so the next
    // start-up does not announce it again, and the tab stays as it is.
    store_->consumeFullDiskAccessGrant();
    store_->scanAfterAccessGranted();
}

void ContentViewModel::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    accessoryRefresh_.follow({store_.data(), diskStore_.data()});
    refreshAccessories();
    emit diskStoreChanged();
}

// Rebuilds the accessories of all tabs at once. A direct call drops a pending refresh, which would
// only repeat the work.
void ContentViewModel::refreshAccessories() {
    accessoryRefresh_.cancelPending();
    QVariantMap accessories;
    if (store_) {
        // Relies on the tabs being numbered from zero without gaps and on settings being last; a
        // tab placed after it would get no accessory.
        for (int index = 0; index <= static_cast<int>(Tab::settings); ++index) {
            const auto tab = static_cast<Tab>(index);
            const auto accessory = navAccessory(tab, *store_, diskStore_ ? diskStore_->totalDiskBytes() : 0,
                                                diskStore_ ? diskStore_->freeDiskBytes() : 0, *protection_);
            accessories[tabKey(tab)] = QVariantMap{{QStringLiteral("kind"), accessory.kindName()},
                                                   {QStringLiteral("text"), accessory.text},
                                                   {QStringLiteral("dimmed"), accessory.isDimmed}};
        }
    }
    // Many store changes leave every figure as it was, and these end here without a signal.
    if (accessories == accessories_) return;
    accessories_ = accessories;
    emit accessoriesChanged();
}

}  // namespace vantorel::window
