/*
 * Gathers what the overview page shows from three attached stores and offers it to QML as ready
 * texts, lists and row models. Attaching a store, a store publication and the clock tick all lead
 * to rebuild(), which reads the breakdown, derives rows, bar, summary and segments from it in that
 * order, and emits changed() last. Most getters then only read those cached results, while the
 * scanning state, the radar apps and the footnotes are worked out when asked. Clicks travel the
 * other way, as calls on the main store that pick a tab or request a scan.
 */
#include "Views/Overview/OverviewViewModel.h"

#include <algorithm>

#include "Services/Scan/LargeFileFilter.h"
#include "Services/StorageOverview/State/LocalSnapshotStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/TestHost.h"

namespace vantorel::overview {

namespace {

// Apps whose last opening lies further back than this are worth a look.
constexpr auto overviewStaleAppAge = std::chrono::seconds(7'776'000);
// The reference time moves on every 30 seconds, so a relative age can lag by about that much
// between ticks.
constexpr int overviewClockTickMs = 30'000;
constexpr size_t overviewRadarAppCount = 6;

// A function-local static is built on first use, so the shared function can be installed from any
// point of start-up without depending on the order of global initialisation.
OverviewViewModel::DueDate& overviewSharedDueDate() {
    static OverviewViewModel::DueDate dueDate;
    return dueDate;
}

}  // namespace

// The constructor copies the shared function, so only pages built after this call get it. Existing
// pages keep the one they hold.
void OverviewViewModel::setSharedDueDate(DueDate dueDate) {
    overviewSharedDueDate() = std::move(dueDate);
}

// No rebuild runs here, so the breakdown, bar and summary stay at their defaults until a store is
// set or the first tick comes.
OverviewViewModel::OverviewViewModel(QObject* parent)
    : QObject(parent), dueDate_(overviewSharedDueDate()), rows_(this), segments_(this), follower_([this] {
          rebuild();
      }) {
    now_ = Clock::shared()->now();
    clock_.setInterval(overviewClockTickMs);
    connect(&clock_, &QTimer::timeout, this, &OverviewViewModel::tick);
    clock_.start();
    // Emphasis is the view's business only; it never rebuilds the breakdown.
    connect(&selection_, &StorageSegmentSelection::changed, this, &OverviewViewModel::changed);
    snapshotRow_.setNow(now_);
    // A test host gives the row a store of its own.
    if (!TestHost::isActive()) {
        snapshotRow_.setStore(&LocalSnapshotStore::shared());
        modelsRow_.setStore(&AppleIntelligenceModelStore::shared());
    }
}

// Null detaches the store, and rebuild() then empties the breakdown. follow() is handed all three
// stores each time, so a new one does not push out the other two. Handlers of storeChanged() still
// see the previous figures, because rebuild() comes after the signal.
void OverviewViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    follower_.follow({store_.data(), diskStore_.data(), trashStore_.data()});
    emit storeChanged();
    rebuild();
}

void OverviewViewModel::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    // The snapshot and model rows hold the disk store themselves, so they must be switched along
    // with this class before the page is rebuilt.
    snapshotRow_.setDiskStore(store);
    modelsRow_.setDiskStore(store);
    follower_.follow({store_.data(), diskStore_.data(), trashStore_.data()});
    emit storeChanged();
    rebuild();
}

// The trash size goes into the footnote alone, not into the breakdown. The rebuild matters here
// for its changed(), which makes QML read the footnote again.
void OverviewViewModel::setTrashStore(TrashStore* store) {
    if (trashStore_ == store) return;
    trashStore_ = store;
    follower_.follow({store_.data(), diskStore_.data(), trashStore_.data()});
    emit storeChanged();
    rebuild();
}

void OverviewViewModel::setStorageFirst(bool storageFirst) {
    if (storageFirst_ == storageFirst) return;
    storageFirst_ = storageFirst;
    emit storageFirstChanged();
    // sections() is announced through changed(), so the new order needs this second signal. No
    // figure depends on the order, hence no rebuild.
    emit changed();
}

void OverviewViewModel::setDueDate(DueDate dueDate) {
    dueDate_ = std::move(dueDate);
    emit changed();
}

void OverviewViewModel::tick() {
    // now_ has to move first, as both the snapshot row and the inputs built in rebuild() take
    // their time from it.
    now_ = Clock::shared()->now();
    snapshotRow_.setNow(now_);
    rebuild();
}

// Needs a non-null store_ and a breakdown_ already read in this pass, which rebuild() ensures.
// Fields that do not belong to the category keep their defaults, so they cannot make two inputs of
// the same row differ.
CategoryRowInput OverviewViewModel::rowInput(OverviewCategory category,
                                             const LargeFileFilterSnapshot& largeFileFilter) const {
    KestroStore& store = *store_;
    CategoryRowInput input;
    input.category = category;
    input.phase = store.overviewPhase(category);
    input.isRecorded = store.isShowingRecordedFigure(category);
    input.record = store.applicableRecord(category);
    input.bytes = breakdown_.bytes(category);
    input.share = breakdown_.share(input.bytes);
    input.now = now_;
    input.largeFileFilter = largeFileFilter;
    input.isScanningInstalledApps = store.isScanningInstalledApps();
    switch (category) {
    case OverviewCategory::appCaches:
    case OverviewCategory::devTools:
        // The safe amount is filled in only once the category is ready. In other phases it stays
        // at its default.
        if (input.phase == OverviewCategoryPhase::ready) input.safeBytes = store.safeCleanupBytes(category);
        break;
    case OverviewCategory::largeFiles:
        input.largeFilesCount = store.totals(category).count;
        break;
    case OverviewCategory::apps: {
        const auto totals = store.totals(category);
        input.appsCount = totals.count;
        input.appsBytes = totals.bytes;
        input.appsListedBytes = breakdown_.listed(category);
        // The limit of 7,776,000 seconds is 90 days of 86,400 seconds. An app opened 91 days ago
        // counts, one opened exactly 90 days ago does not, and one without a known opening date is
        // left out.
        input.appsNotOpenedIn90Days = std::count_if(
            store.installedApps().begin(), store.installedApps().end(),
            [&](const auto& app) { return app.lastOpened && now_ - *app.lastOpened > overviewStaleAppAge; });
        break;
    }
    case OverviewCategory::leftovers:
        input.leftoversCount = store.totals(category).count;
        break;
    }
    return input;
}

void OverviewViewModel::rebuild() {
    // This pass reads the current state anyway, so a reaction still waiting in the follower would
    // only repeat it.
    follower_.cancelPending();
    if (store_) {
        // Without a disk store both figures go in as 0.
        const int64_t total = diskStore_ ? diskStore_->totalDiskBytes() : 0;
        const int64_t free = diskStore_ ? diskStore_->freeDiskBytes() : 0;
        breakdown_ = store_->overviewBreakdown(total, free);
        ++breakdownReads_;
        // A publication during a scan changes one or two rows: the others
        // keep the texts formatted for the same inputs before.
        const auto filter = currentLargeFileFilter(*store_->defaults());
        std::vector<CategoryRowContent> rows;
        rows.reserve(allOverviewCategories.size());
        for (size_t i = 0; i < allOverviewCategories.size(); ++i) {
            auto input = rowInput(allOverviewCategories[i], filter);
            auto& formatted = formattedRows_[i];
            // Inputs and texts are replaced as a pair, so the stored texts always belong to the
            // stored inputs. On the first pass the slot is empty and the row is formatted in any
            // case.
            if (!formatted || !(formatted->first == input)) formatted.emplace(input, categoryRow(input));
            rows.push_back(formatted->second);
        }
        // The rows stand in the order of allOverviewCategories. The notes below, openCategory()
        // and scanCategory() use the same index, so the order must stay shared.
        rows_.apply(std::move(rows));
    } else {
        breakdown_ = {};
    }
    bar_ = barSegments(breakdown_);
    summary_ = summaryTexts(breakdown_);
    auto segments = OverviewSegmentListModel::visibleRows(bar_, breakdown_.totalBytes);
    // The analyzer's entry says what the category's row says it leaves out.
    for (auto& segment : segments)
        for (size_t i = 0; i < allOverviewCategories.size(); ++i)
            if (segment.segment.id == QString::fromLatin1(rawValue(allOverviewCategories[i])))
                segment.note = rows_.rows()[i].note;
    segments_.apply(std::move(segments));
    emit changed();
}

// With storageFirst off and a known disk size, the page has eight sections, from scanHero to
// footnotes. With it on and no size known, four remain: storageAnalyzer, categories, drives and
// footnotes.
QStringList OverviewViewModel::sections() const {
    QStringList order = storageFirst_ ? QStringList{QStringLiteral("storageAnalyzer"), QStringLiteral("categories")}
                                      : QStringList{QStringLiteral("scanHero"), QStringLiteral("categories"),
                                                    QStringLiteral("storageMap"), QStringLiteral("storageHero")};
    order << QStringLiteral("drives");
    if (breakdown_.totalBytes > 0) order << QStringLiteral("restOfDisk") << QStringLiteral("systemData");
    order << QStringLiteral("footnotes");
    return order;
}

bool OverviewViewModel::isScanning() const {
    return store_ && (store_->scanQueue().isRunningCategoryScan() || store_->isScanningAll());
}

// Takes the first six apps in the store's own order, or fewer when fewer are installed.
QStringList OverviewViewModel::radarApps() const {
    QStringList paths;
    if (!store_) return paths;
    for (const auto& app : store_->installedApps()) {
        if (size_t(paths.size()) == overviewRadarAppCount) break;
        paths << QString::fromStdString(app.bundleURL.string());
    }
    return paths;
}

QVariantList OverviewViewModel::barSegmentList() const {
    QVariantList list;
    for (const auto& segment : bar_)
        list << QVariantMap{{QStringLiteral("id"), segment.id},
                            {QStringLiteral("label"), segment.label},
                            {QStringLiteral("bytes"), double(segment.bytes)},
                            {QStringLiteral("color"), segment.color}};
    return list;
}

QVariantList OverviewViewModel::barLayout(double width) const {
    std::vector<int64_t> values;
    for (const auto& segment : bar_) values.push_back(segment.bytes);
    QVariantList list;
    for (const auto& placement : DiskBar::layout(values, width))
        list << QVariantMap{{QStringLiteral("x"), placement.x}, {QStringLiteral("width"), placement.width}};
    return list;
}

// Uses the same values and layout as barLayout(), so the run found under the pointer is the one
// drawn there. Where no run is hit the id is empty.
QString OverviewViewModel::segmentAt(double x, double width) const {
    std::vector<int64_t> values;
    for (const auto& segment : bar_) values.push_back(segment.bytes);
    const auto index = DiskBar::segmentIndex(x, DiskBar::layout(values, width));
    return index ? bar_[size_t(*index)].id : QString();
}

QString OverviewViewModel::freeSizeText() const {
    return QString::fromStdString(formatStorageBytes(breakdown_.freeBytes));
}

QString OverviewViewModel::freeShareText() const {
    return CategoryStyle::shareText(breakdown_.share(breakdown_.freeBytes));
}

QString OverviewViewModel::trashFootnote() const {
    if (!trashStore_) return {};
    // Any access state other than readable or measuring is reported as unreadable.
    const auto reading = trashStore_->access() == TrashStore::Access::readable    ? TrashReading::readable
                         : trashStore_->access() == TrashStore::Access::measuring ? TrashReading::measuring
                                                                                  : TrashReading::unreadable;
    // The namespace is needed because this method's own name hides the free function.
    return overview::trashFootnote(trashStore_->trashBytes(), reading);
}

QString OverviewViewModel::scheduleFootnote() const {
    // Calling an empty std::function throws, so a page without a due date function passes no date
    // instead.
    return overview::scheduleFootnote(dueDate_ ? dueDate_(now_) : std::nullopt, now_);
}

void OverviewViewModel::openCategory(int row) {
    if (!store_ || row < 0 || row >= int(allOverviewCategories.size())) return;
    KestroStore& store = *store_;
    const auto category = allOverviewCategories[size_t(row)];
    // A category that lacks access leads to the look-deeper prompt instead of its tab, so this
    // check comes before the switch.
    if (store.overviewPhase(category) == OverviewCategoryPhase::needsAccess) {
        store.setIsLookDeeperPresented(true);
        return;
    }
    switch (category) {
    case OverviewCategory::appCaches:
    case OverviewCategory::devTools:
        store.openFromOverview(category);
        break;
    case OverviewCategory::largeFiles:
        store.setSelectedTab(KestroStore::Tab::largeFiles);
        break;
    case OverviewCategory::apps:
        // The section is set before the tab, so the uninstaller does not open on the section
        // chosen earlier.
        store.setUninstallSection(UninstallSection::installedApps);
        store.setSelectedTab(KestroStore::Tab::uninstaller);
        break;
    case OverviewCategory::leftovers:
        store.setUninstallSection(store.overviewLeftoversSection());
        store.setSelectedTab(KestroStore::Tab::uninstaller);
        break;
    }
}

void OverviewViewModel::scanCategory(int row) {
    if (!store_ || row < 0 || row >= int(allOverviewCategories.size())) return;
    store_->requestScan({step(allOverviewCategories[size_t(row)])});
}

void OverviewViewModel::changeLargeFileFilter() {
    if (store_) store_->setSelectedTab(KestroStore::Tab::largeFiles);
}

void OverviewViewModel::scanEverything() {
    // A running scan of a single category also blocks this, since isScanning() covers both kinds.
    if (store_ && !isScanning()) store_->scanEverything();
}

void OverviewViewModel::refreshReadings() {
    if (TestHost::isActive()) return;
    auto& snapshots = LocalSnapshotStore::shared();
    // Without the snapshot tool there is nothing to read; the page then
    // leaves the snapshot row out.
    if (snapshots.isAvailable()) (void)snapshots.refresh();
    // The model sets are read only where the system supports them.
    auto& models = AppleIntelligenceModelStore::shared();
    if (models.isSupported()) (void)models.refresh();
}

}  // namespace vantorel::overview
