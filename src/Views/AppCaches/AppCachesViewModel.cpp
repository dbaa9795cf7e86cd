/*
 * Turns the store's live and saved cache findings into a sorted, filtered list and routes clicks
 * on its rows back to the store. Signals from the store lead either to rebuild(), which makes a
 * new plan and new rows, or to the cheaper refreshRowStates(), which keeps the order and
 * recomputes only what each row shows beside its item. When a scan starts, the findings of that
 * moment are copied; once the scan empties the store's list, they are held and shown as saved rows
 * until a scan completes. The select-all model is built on demand from the plan and the selection
 * and dropped when either changes.
 */
#include "AppCachesViewModel.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "Platform/UserDefaults.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::AppCaches {

namespace {

// No store, no defaults and no value give nullopt, while a value of another type gives an empty
// string. The filter depends on that difference: a missing key reads as "safe", an unreadable text
// as "all". The sort order treats both alike.
std::optional<std::string> storedText(const KestroStore* store, std::string_view key) {
    if (!store || !store->defaults()) return std::nullopt;
    const auto value = store->defaults()->object(std::string(key));
    if (!value) return std::nullopt;
    // A stored value of another type is no raw value either.
    return value->is_string() ? value->get<std::string>() : std::string{};
}

std::vector<ScanRowLocation> locationsOf(const CacheItem& item) {
    std::vector<ScanRowLocation> locations;
    for (const auto& location : item.locations()) locations.push_back({location.path, location.sizeBytes});
    return locations;
}

}  // namespace

// The secure removal caption depends on whether the helper is enabled, so a status change has to
// refresh the row states. The shared preferences serve until setHelperPreferences() swaps them.
AppCachesViewModel::AppCachesViewModel(QObject* parent)
    : QObject(parent), helperPreferences_(&PrivilegedHelperPreferenceStore::shared()) {
    connect(helperPreferences_, &PrivilegedHelperPreferenceStore::statusChanged, this, [this] { refreshRowStates(); });
}

// The old connections are cut before store_ changes, since their handlers read store_ and would
// otherwise answer one store's signal with another's data. A null store is allowed and leaves an
// empty plan.
void AppCachesViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // The handles are kept one by one because the senders differ: most signals come from the
    // store, one from its scan selection.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        auto rebuildOn = [&](auto signal) {
            connections_.push_back(connect(store_, signal, this, [this] { rebuild(); }));
        };
        connections_.push_back(
            connect(store_, &KestroStore::cacheItemsChanged, this, [this] { onCacheItemsChanged(); }));
        rebuildOn(&KestroStore::lastScanRowsChanged);
        rebuildOn(&KestroStore::safetyFilterVisitTabChanged);
        rebuildOn(&KestroStore::interactiveSafeCleanupRemovedPathsChanged);
        // When a deletion ends, held rows are checked against the disk before the rebuild, so the
        // new plan no longer contains those that are gone.
        connections_.push_back(connect(store_, &KestroStore::isDeletingChanged, this, [this] {
            if (!store_->isDeleting()) forgetHeldRowsGoneFromDisk();
            rebuild();
        }));
        rebuildOn(&KestroStore::manualDeletionSessionChanged);
        rebuildOn(&KestroStore::gatesChanged);
        // Pending sizes and overrides feed only the row state here, so the plan and its order can
        // stay as they are.
        connections_.push_back(
            connect(store_, &KestroStore::pendingCacheSizePathsChanged, this, [this] { refreshRowStates(); }));
        connections_.push_back(
            connect(store_, &KestroStore::userOverridePathsChanged, this, [this] { refreshRowStates(); }));
        connections_.push_back(connect(store_, &KestroStore::scanPhaseChanged, this, [this] { onScanPhaseChanged(); }));
        connections_.push_back(connect(&store_->scanSelection(), &ScanSelection::cacheIDsChanged, this, [this] {
            std::set<std::string> changed;
            const auto& now = store_->scanSelection().cacheIDs();
            // Only ids whose selection flipped need a refresh: going from {a, b} to {b, c} gives
            // {a, c}. Both inputs must be sorted, which std::set ensures. selectedIDs_ is replaced
            // only after the comparison, yet before the refresh, because stateOf() reads it.
            std::ranges::set_symmetric_difference(selectedIDs_, now, std::inserter(changed, changed.end()));
            selectedIDs_ = now;
            refreshRowStates(&changed);
            selectAll_.reset();
            emit selectAllChanged();
        }));
        // Both are taken before the rebuild and before any signal arrives: stateOf() needs the
        // selection, and a store whose scan had already completed must not look as if it completed
        // just now.
        selectedIDs_ = store_->scanSelection().cacheIDs();
        lastPhase_ = store_->scanPhase();
    }
    // Rows held for the previous store must go before rebuild(), as savedRows() would mix them
    // into the new store's list.
    scanStartItems_.clear();
    heldItems_.clear();
    rebuild();
    emit storeChanged();
}

void AppCachesViewModel::setHelperPreferences(PrivilegedHelperPreferenceStore* preferences) {
    if (helperPreferences_ == preferences) return;
    if (helperPreferences_) disconnect(helperPreferences_, nullptr, this, nullptr);
    helperPreferences_ = preferences;
    if (helperPreferences_)
        connect(helperPreferences_, &PrivilegedHelperPreferenceStore::statusChanged, this,
                [this] { refreshRowStates(); });
    refreshRowStates();
    emit helperPreferencesChanged();
}

void AppCachesViewModel::setIsLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit isLoadingChanged();
    // The plan is unchanged, but contentState() reads isLoading_, so views have to ask again.
    emit planChanged();
}

SafetyFilter AppCachesViewModel::storedFilter() const {
    return storedSafetyFilter(storedText(store_, filterKey));
}

// A visit can override the stored filter without overwriting it, so the store has the last word.
SafetyFilter AppCachesViewModel::effectiveFilter() const {
    const auto saved = storedFilter();
    return store_ ? store_->safetyFilter(KestroStore::Tab::appCaches, saved) : saved;
}

SortOption AppCachesViewModel::sortOption() const {
    return storedSortOption(storedText(store_, sortKey));
}

QString AppCachesViewModel::filter() const {
    const auto raw = SafetyFilters::rawValue(effectiveFilter());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QString AppCachesViewModel::sort() const {
    const auto raw = SortOptions::rawValue(sortOption());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

// Merges the held rows with the store's saved ones, held first; a stored row whose id is also held
// is left out. Held {A, B} and stored {B, C} give A, the held B, then C. With nothing held, the
// store's own list is returned without a copy. The reference may point to heldAndSaved_, which the
// next merging call overwrites, so it is for immediate use.
const std::vector<CacheItem>& AppCachesViewModel::savedRows() {
    static const std::vector<CacheItem> none;
    const auto& stored = store_ ? store_->lastScanRows().cacheItems : none;
    if (heldItems_.empty()) return stored;
    heldAndSaved_ = heldItems_;
    std::set<std::string> held;
    for (const auto& item : heldItems_) held.insert(item.id());
    for (const auto& item : stored)
        if (!held.contains(item.id())) heldAndSaved_.push_back(item);
    return heldAndSaved_;
}

// The plan holds positions, not items, so the rows must be filled from the same two lists the plan
// was made from, before either changes.
void AppCachesViewModel::rebuild() {
    static const std::vector<CacheItem> none;
    const auto& items = store_ ? store_->cacheItems() : none;
    const auto& saved = savedRows();
    PlanInputs inputs{items, saved, effectiveFilter(), sortOption(), {}};
    // With no removed paths the predicate stays empty, which spares a call for each row.
    if (store_ && !store_->interactiveSafeCleanupRemovedPaths().empty())
        inputs.isHiddenBySafeCleanup = [this](const CacheItem& item) {
            return store_->isVisuallyRemovedBySafeCleanup(item.standardizedPaths());
        };
    plan_ = makeListPlan(inputs);

    std::vector<AppCachesListModel::Row> rows;
    rows.reserve(plan_.sortedEntries.size());
    for (const auto& entry : plan_.sortedEntries) {
        AppCachesListModel::Row row{entry, entry.isFromLastScan ? saved[entry.index] : items[entry.index], {}};
        row.state = stateOf(row);
        rows.push_back(std::move(row));
    }
    rows_.apply(std::move(rows));
    emit planChanged();
    // The cached model was made from the previous plan and must be gone before listeners of the
    // next signal read it.
    selectAll_.reset();
    emit selectAllChanged();
}

// Combines the selection, the pending size, the overrides and the caption. One overridden path is
// enough to mark an item that has several.
AppCachesListModel::RowState AppCachesViewModel::stateOf(const AppCachesListModel::Row& row) const {
    // Rows of the last scan are never selected, measured or captioned.
    if (row.entry.isFromLastScan || !store_) return {};
    const auto& item = row.item;
    const auto& overrides = store_->userOverridePaths();
    return {
        selectedIDs_.contains(item.id()),
        store_->cacheItemHasPendingSize(item),
        std::ranges::any_of(item.standardizedPaths(),
                            [&](const std::string& path) { return overrides.contains(path); }),
        secureRemovalCaption(item),
    };
}

// Row order and membership stay untouched. The selection handler passes the ids that changed; the
// other callers in this class pass none.
void AppCachesViewModel::refreshRowStates(const std::set<std::string>* ids) {
    rows_.refreshStates([this](const AppCachesListModel::Row& row) { return stateOf(row); }, ids);
}

// The unfiltered lists are asked first, to tell "nothing found" from "nothing matches". Five
// caches that all fail the filter give EmptyFilter, or Scanning while loading, since a match may
// still arrive.
AppCachesViewModel::ContentState AppCachesViewModel::contentState() const {
    const bool nothingAtAll =
        !store_ || (store_->cacheItems().empty() && store_->lastScanRows().cacheItems.empty() && heldItems_.empty());
    if (nothingAtAll) return isLoading_ ? ContentState::Scanning : ContentState::Empty;
    if (!plan_.isEmpty()) return ContentState::List;
    return isLoading_ ? ContentState::Scanning : ContentState::EmptyFilter;
}

QString AppCachesViewModel::emptyTitle() const {
    if (contentState() == ContentState::EmptyFilter) return qtText(localized("Nothing here."));
    const bool completed = store_ && store_->scanPhase() == KestroStore::ScanPhase::completed;
    return qtText(localized(completed ? "Your Mac is looking clean." : "No Caches Found"));
}

QString AppCachesViewModel::emptyMessage() const {
    if (contentState() == ContentState::EmptyFilter) return qtText(localized("No items match this filter."));
    const bool completed = store_ && store_->scanPhase() == KestroStore::ScanPhase::completed;
    return qtText(localized(completed ? "Check back later." : "Run a scan to inspect recoverable application caches."));
}

// Saved rows alone never bring up the overlay: there must be live items, and the plan must have
// rows. Interactive safe cleanups and manual deletion sessions go without it too.
bool AppCachesViewModel::showsCleaningOverlay() const {
    return store_ && store_->isDeleting() && !store_->cacheItems().empty() && !plan_.isEmpty() &&
           !store_->isInteractiveSafeCleanupInProgress() && !store_->manualDeletionSession();
}

// Built at the first request after a reset and then reused by the title, state and link getters.
// sortedVisibleIndices holds live rows only, so saved rows never take part, and its positions are
// valid only for the item list plan_ was built from.
const SafeFirstSelectAll<std::string>& AppCachesViewModel::selectAllModel() const {
    if (selectAll_) return *selectAll_;
    std::vector<SafeFirstSelectAll<std::string>::Entry> entries;
    if (store_) {
        const auto& items = store_->cacheItems();
        entries.reserve(plan_.sortedVisibleIndices.size());
        for (const int index : plan_.sortedVisibleIndices) {
            const auto& item = items[index];
            entries.push_back({item.id(), item.safetyInfo.level == SafetyLevel::safe, selectedIDs_.contains(item.id()),
                               item.sizeBytes()});
        }
    }
    selectAll_.emplace(std::move(entries), effectiveFilter());
    return *selectAll_;
}

QString AppCachesViewModel::selectAllTitle() const {
    return qtText(selectAllModel().title());
}

int AppCachesViewModel::selectAllState() const {
    return static_cast<int>(selectAllModel().state());
}

bool AppCachesViewModel::selectAllEnabled() const {
    return selectAllModel().isEnabled();
}

QString AppCachesViewModel::checkFirstLinkTitle() const {
    const auto link = selectAllModel().checkFirstLink();
    return link ? qtText(link->first) : QString();
}

// Only the first location decides. The caption disappears once the helper is enabled.
QString AppCachesViewModel::secureRemovalCaption(const CacheItem& item) const {
    if (item.locations().front().folderName != "macOS Install Data") return {};
    if (helperPreferences_ && helperPreferences_->isEnabled()) return {};
    return qtText(localized("Needs secure removal"));
}

// Unknown text is ignored. The choice is stored before the visit ends, so a rebuild set off by
// that end already reads the new filter. The explicit rebuild is needed because nothing here
// listens to the defaults.
void AppCachesViewModel::selectFilter(const QString& rawValue) {
    const auto filter = SafetyFilters::fromRawValue(rawValue.toStdString());
    if (!filter || !store_) return;
    store_->defaults()->set(std::string(filterKey), std::string(SafetyFilters::rawValue(*filter)));
    store_->endSafetyFilterVisit();
    rebuild();
}

void AppCachesViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_) return;
    store_->defaults()->set(std::string(sortKey), std::string(SortOptions::rawValue(*option)));
    rebuild();
}

// The selection is read back after the store has applied the additions, so an id in both lists
// ends up deselected. That first call can raise cacheIDsChanged, whose handler drops selectAll_;
// `change` must therefore not live inside the cached model.
void AppCachesViewModel::applySelectAllChange(const SafeFirstSelectAll<std::string>::Change& change) {
    if (!store_) return;
    store_->setAllCachesSelected(true, change.select);
    if (change.deselect.empty()) return;
    auto ids = store_->scanSelection().cacheIDs();
    for (const auto& id : change.deselect) ids.erase(id);
    store_->scanSelection().setCacheIDs(std::move(ids));
}

void AppCachesViewModel::toggleSelectAll() {
    const auto& model = selectAllModel();
    if (!model.isEnabled()) return;
    // The change is taken before applying it empties the cached model.
    const auto change = model.toggled();
    applySelectAllChange(change);
}

void AppCachesViewModel::selectCheckFirstItems() {
    if (const auto link = selectAllModel().checkFirstLink()) applySelectAllChange(link->second);
}

// Gives null for a row out of range or from the last scan, which is how the row actions skip saved
// rows. The pointer leads into rows_ and must not be kept across a rebuild.
const CacheItem* AppCachesViewModel::liveItem(int row) const {
    if (row < 0 || row >= rows_.rowCount()) return nullptr;
    const auto& entry = rows_.rows()[row];
    return entry.entry.isFromLastScan ? nullptr : &entry.item;
}

void AppCachesViewModel::toggleRow(int row) {
    const auto* item = liveItem(row);
    if (!item || !store_) return;
    // Read the selection at the moment of the click, not when it was drawn.
    store_->setCacheSelected(item->id(), !store_->scanSelection().cacheIDs().contains(item->id()));
}

void AppCachesViewModel::resetRowToAutomatic(int row) {
    if (const auto* item = liveItem(row); item && store_) store_->resetCacheItemToAutomatic(item->id());
}

// The item is copied because it lives in rows_, which a rebuild caused by the exclusion may
// replace while the store still works with it.
void AppCachesViewModel::excludeRow(int row) {
    if (const auto* item = liveItem(row); item && store_) store_->excludeFromScans(CacheItem(*item));
}

// The exclude action remembers the id instead of the row number, as rows can move while the menu
// is open. If the id has left the list by then, the action does nothing.
std::vector<ScanRowMenuEntry> AppCachesViewModel::menuOf(int row) {
    if (row < 0 || row >= rows_.rowCount()) return {};
    const auto& entry = rows_.rows()[row];
    std::function<void()> exclude;
    if (!entry.entry.isFromLastScan)
        exclude = [this, id = entry.item.id()] {
            if (const int at = rows_.rowOf(id); at >= 0) excludeRow(at);
        };
    return contextMenuEntries(std::move(exclude), locationsOf(entry.item));
}

QVariantList AppCachesViewModel::menuEntries(int row) {
    return scanRowMenuAsVariants(menuOf(row), {});
}

// The menu is made afresh from the row's present content, and the path is looked up in that new
// menu.
void AppCachesViewModel::triggerMenuEntry(int row, const QString& path) {
    triggerScanRowMenuEntry(menuOf(row), path);
}

void AppCachesViewModel::revealLargestLocation(int row) {
    if (row < 0 || row >= rows_.rowCount()) return;
    const auto& locations = rows_.rows()[row].item.locations();
    // Among equal sizes the first wins: 10, 40, 40 reveals the second location. An item without
    // locations yields end() and reveals nothing.
    const auto largest = std::ranges::max_element(
        locations, [](const CacheLocation& a, const CacheLocation& b) { return a.sizeBytes < b.sizeBytes; });
    if (largest != locations.end()) FinderReveal::show(largest->path);
}

void AppCachesViewModel::copyRowPaths(int row) {
    if (row < 0 || row >= rows_.rowCount()) return;
    FinderReveal::copyPaths(rows_.rows()[row].item.paths());
}

// Moving the copy out of scanStartItems_ leaves it empty, so a second empty list in the same scan
// cannot replace what is held. This relies on the scanning phase being announced before the list
// is emptied; otherwise there would be no copy to hold. Rows still held from a scan that stopped
// early are replaced by the newer copy.
void AppCachesViewModel::onCacheItemsChanged() {
    // The scan emptied the list to fill it again: what it showed stays.
    if (store_->cacheItems().empty() && !scanStartItems_.empty() &&
        store_->scanPhase() == KestroStore::ScanPhase::scanning)
        heldItems_ = std::exchange(scanStartItems_, {});
    rebuild();
}

void AppCachesViewModel::forgetHeldRowsGoneFromDisk() {
    // A cleanup from any page removes what it moved from the store's lists;
    // rows held through a rescan are this list's own, so they follow the disk.
    std::erase_if(heldItems_, [](const CacheItem& item) {
        // A row goes only when every location is gone; with two of three missing it stays.
        return std::ranges::none_of(item.locations(), [](const CacheLocation& location) {
            std::error_code error;
            // The link itself is examined, not its target, so a dangling link still counts as
            // present. The error code overload reports failures without throwing.
            const auto status = std::filesystem::symlink_status(location.path, error);
            // An answer the disk refuses keeps the row.
            return status.type() != std::filesystem::file_type::not_found;
        });
    });
}

// Reacts to changes of phase, not to repeated signals: lastPhase_ is compared first and then
// updated, so a second "completed" in a row neither clears held rows nor scrolls again.
void AppCachesViewModel::onScanPhaseChanged() {
    const auto phase = store_->scanPhase();
    const bool arrived = phase == KestroStore::ScanPhase::completed && lastPhase_ != phase;
    const bool started = phase == KestroStore::ScanPhase::scanning && lastPhase_ != phase;
    lastPhase_ = phase;
    // Only while a scan runs; a scan that stopped early keeps what it held
    // until one completes.
    if (started)
        scanStartItems_ = store_->cacheItems();
    else if (phase != KestroStore::ScanPhase::scanning)
        scanStartItems_.clear();
    if (arrived && !heldItems_.empty()) {
        // What the completed scan did not find again is gone.
        heldItems_.clear();
        heldAndSaved_.clear();
        // Without the held rows, savedRows() falls back to the store's own list. The rebuild must
        // come before the plan is read below for the row to scroll to.
        rebuild();
    }
    // Sent even when the plan is the same, because the empty title and message depend on the
    // phase.
    emit planChanged();
    if (!arrived || plan_.sortedVisibleIndices.empty()) return;
    // The first live row in the current order, for example the largest when sorting by size. Its
    // id is kept rather than its row, since saved rows may stand above it and the list may change
    // before the timer fires.
    const auto id = store_->cacheItems()[plan_.sortedVisibleIndices.front()].id();
    // On the next turn, once the completed list has been drawn.
    QTimer::singleShot(0, this, [this, id] {
        if (const int row = rows_.rowOf(id); row >= 0) emit scrollToRowRequested(row);
    });
}

}  // namespace vantorel::AppCaches
