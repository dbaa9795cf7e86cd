/*
 * Turns the state of the measurement, disk and trash stores into what the page shows: its phase,
 * breakdown, glass content, figures and texts. The free functions hold the rules and work on
 * values passed to them. Store state is gathered in rebuild, which the follower, a landed
 * breakdown, a change of store and the measuring commands all lead to, and which ends by emitting
 * changed. The minute clock bypasses it and refreshes only the time that ages are counted from.
 */
#include "Views/EverythingElse/EverythingElsePageModel.h"

#include <QStringList>
#include <QVariantMap>

#include "Services/EverythingElse/EverythingElseSection.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

namespace {

constexpr int pageClockTickMs = 60'000;

QString pageText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

// Whether a group's own figure can be shown before the breakdown is whole. A measured group needs
// its walk finished; Trash and macOS need a value, and zero counts as one. Other groups give
// false, so they cannot bring out a bucket's figure by themselves.
bool pageGroupHasLanded(EverythingElseGroup group, const EverythingElseBreakdown& breakdown) {
    if (EverythingElseGroups::isMeasured(group)) {
        const auto* entry = breakdown[group];
        return entry && entry->isFinished;
    }
    if (group == EverythingElseGroup::trash) return breakdown.trashBytes.has_value();
    if (group == EverythingElseGroup::macOS) return breakdown.macOSBytes.has_value();
    return false;
}

}  // namespace

// Zero stands for a Trash still being measured and no value for one that cannot be read, so the
// two stay distinct.
std::optional<int64_t> trashBytesFor(TrashStore::Access access, int64_t bytes) {
    switch (access) {
    case TrashStore::Access::measuring:
        return 0;
    case TrashStore::Access::readable:
        return bytes;
    case TrashStore::Access::unreadable:
        return std::nullopt;
    }
    return std::nullopt;
}

// No value means not known yet, which the page shows as a dash, unlike a true zero. Before
// completion one landed group is enough, so the figure may still change. A managedByMacOS total of
// 70 that includes 50 of System Data reads 20 until the walk ends, then 70.
std::optional<int64_t> bucketFigure(EverythingElseBucket bucket, const EverythingElseBreakdown* breakdown) {
    if (!breakdown) return std::nullopt;
    if (breakdown->isComplete) return breakdown->bytes(bucket);
    const auto groups = EverythingElseGroups::groups(bucket);
    const bool landed = std::any_of(groups.begin(), groups.end(),
                                    [&](EverythingElseGroup group) { return pageGroupHasLanded(group, *breakdown); });
    if (!landed) return std::nullopt;
    // Until the walk ends, what is left over is not yet System Data.
    if (bucket == EverythingElseBucket::managedByMacOS)
        return std::max<int64_t>(0, breakdown->bytes(bucket) - breakdown->systemDataBytes());
    return breakdown->bytes(bucket);
}

QString statusLine(EverythingElsePhase phase, const EverythingElseMeasurement* measurement) {
    if (phase != EverythingElsePhase::measuring || !measurement) return {};
    const auto planned = measurement->plannedGroups();
    if (planned.empty()) return {};
    return QString::fromStdString(formatLocalized(
        "%lld of %lld groups",
        {static_cast<long long>(measurement->finishedGroupCount()), static_cast<long long>(planned.size())}));
}

// Being busy wins over an earlier completion time, since the action offered then is to stop.
QString measuredHelp(bool isBusy, const EverythingElseMeasurement* measurement, Date now) {
    if (isBusy) return pageText("Stop measuring");
    if (measurement && measurement->completedAt)
        return QString::fromStdString(formatLocalized("Measured %@", {compactAgoText(*measurement->completedAt, now)}));
    return pageText("Walk the unsorted folders again");
}

// Names keep the order of EverythingElseGroups::all(). With nothing locked the line is empty
// rather than a heading without names.
QString lockedLine(const EverythingElseBreakdown* breakdown) {
    if (!breakdown) return {};
    QStringList names;
    for (const auto group : EverythingElseGroups::all()) {
        if (EverythingElseSection::showsLocked(group, *breakdown)) names << EverythingElseStyle::name(group);
    }
    if (names.isEmpty()) return {};
    return QString::fromStdString(
        formatLocalized("Needs Full Disk Access to measure: %@", {names.join(QStringLiteral(", ")).toStdString()}));
}

QString phaseKey(EverythingElsePhase phase) {
    switch (phase) {
    case EverythingElsePhase::notMeasured:
        return QStringLiteral("notMeasured");
    case EverythingElsePhase::waiting:
        return QStringLiteral("waiting");
    case EverythingElsePhase::measuring:
        return QStringLiteral("measuring");
    case EverythingElsePhase::ready:
        return QStringLiteral("ready");
    }
    return {};
}

// The caller has to move its own reference in: a copy left behind would keep the count above one,
// and the hand-over would not happen. With another holder left, returning merely lowers the count;
// the last reference goes to releaseOnPool instead of being destroyed here.
void releaseBreakdown(std::shared_ptr<const EverythingElseBreakdown> breakdown) {
    if (!breakdown || breakdown.use_count() > 1) return;
    releaseOnPool(std::move(breakdown));
}

// The figures are made once without a breakdown, so the list has a row with a dash for each bucket
// before a store is set.
EverythingElsePageModel::EverythingElsePageModel(QObject* parent) : QObject(parent), follower_([this] { rebuild(); }) {
    now_ = Clock::shared()->now();
    figures_ = figuresNow();
    clock_.setInterval(pageClockTickMs);
    connect(&clock_, &QTimer::timeout, this, &EverythingElsePageModel::tick);
    clock_.start();
}

// The old store's connection is cut first, otherwise its breakdowns would still rebuild a page
// that now reads another store.
void EverythingElsePageModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    disconnect(landed_);
    store_ = store;
    // A breakdown made on a worker is taken as soon as it lands.
    if (store_) landed_ = connect(store_, &KestroStore::everythingElseBreakdownLanded, this, [this] { rebuild(); });
    storesDidChange();
}

void EverythingElsePageModel::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    storesDidChange();
}

void EverythingElsePageModel::setTrashStore(TrashStore* store) {
    if (trashStore_ == store) return;
    trashStore_ = store;
    storesDidChange();
}

// While isBeingMade_ is set no rebuild runs, so setting three stores during creation costs one
// rebuild, in componentComplete, instead of three.
void EverythingElsePageModel::storesDidChange() {
    follower_.follow({store_.data(), diskStore_.data(), trashStore_.data()});
    emit storeChanged();
    if (!isBeingMade_) rebuild();
}

void EverythingElsePageModel::componentComplete() {
    isBeingMade_ = false;
    rebuild();
}

// Reads the stores and replaces what was derived from them. A pending rebuild is dropped first,
// since this one already sees the present state.
void EverythingElsePageModel::rebuild() {
    follower_.cancelPending();
    if (!store_) {
        phase_ = EverythingElsePhase::notMeasured;
        releaseBreakdown(std::exchange(breakdown_, nullptr));
        isPreparing_ = false;
        glass_ = {};
        figures_ = figuresNow();
        emit changed();
        emit figuresChanged();
        return;
    }
    phase_ = store_->everythingElsePhase();
    // Before anything is measured the page shows its prompt, even over an
    // unfinished measurement the store still holds.
    // Without the disk's figures (the header's model) there is nothing to
    // divide; asking would only push the page's breakdown out of the cache.
    if (phase_ == EverythingElsePhase::notMeasured || !diskStore_) {
        releaseBreakdown(std::exchange(breakdown_, nullptr));
        isPreparing_ = false;
    } else {
        const int64_t total = diskStore_ ? diskStore_->totalDiskBytes() : 0;
        const int64_t free = diskStore_ ? diskStore_->freeDiskBytes() : 0;
        // A missing trash store gives no value, the same as an unreadable Trash.
        const auto trash =
            trashStore_ ? trashBytesFor(trashStore_->access(), trashStore_->trashBytes()) : std::optional<int64_t>{};
        auto answer = store_->everythingElseBreakdownWhenReady(total, free, trash);
        releaseBreakdown(std::exchange(breakdown_, std::move(answer.breakdown)));
        // An answer that is not current marks the page as preparing; when the store signals that a
        // breakdown has landed, another rebuild takes it.
        isPreparing_ = !answer.isCurrent;
        ++breakdownReads_;
    }
    const auto& measurement = store_->everythingElseMeasurement();
    glass_ = glassContent(phase_, measurement ? &*measurement : nullptr, store_->scanQueue().active);
    auto figures = figuresNow();
    // Compared before figures_ is replaced, so bindings on the list are spared when its rows read
    // the same.
    const bool figuresMoved = figures != figures_;
    figures_ = std::move(figures);
    emit changed();
    if (figuresMoved) emit figuresChanged();
}

bool EverythingElsePageModel::hasSessionResults() const {
    return store_ && !isBusy() && store_->hasSessionResults(ScanStep::everythingElse);
}

// Rows hold the formatted text, not the bytes, so a change that formats to the same text leaves
// the list equal and sets off no figuresChanged from a rebuild with a store.
QVariantList EverythingElsePageModel::figuresNow() const {
    QVariantList list;
    for (const auto bucket : EverythingElseGroups::allBuckets()) {
        const auto figure = bucketFigure(bucket, breakdown_.get());
        list.append(QVariantMap{
            {QStringLiteral("bucket"), QString::fromUtf8(EverythingElseGroups::rawValue(bucket).data(),
                                                         qsizetype(EverythingElseGroups::rawValue(bucket).size()))},
            {QStringLiteral("name"), EverythingElseStyle::name(bucket)},
            {QStringLiteral("colorName"), EverythingElseStyle::colorName(bucket)},
            {QStringLiteral("figure"),
             figure ? QString::fromStdString(formatStorageBytes(*figure)) : QStringLiteral("—")},
            {QStringLiteral("isKnown"), figure.has_value()},
            {QStringLiteral("explanation"), EverythingElseStyle::explanation(bucket)}});
    }
    return list;
}

// The phase is the one from the last rebuild, while the measurement is read straight from the
// store at each call.
QString EverythingElsePageModel::statusLineText() const {
    if (!store_) return {};
    const auto& measurement = store_->everythingElseMeasurement();
    return statusLine(phase_, measurement ? &*measurement : nullptr);
}

QString EverythingElsePageModel::footnote() const {
    if (!breakdown_) return {};
    return breakdown_->isApproximate ? pageText(
                                           "Sizes are as counted on disk. Some categories show totals from an "
                                           "earlier scan, so these are close, not exact.")
                                     : pageText("Sizes are as counted on disk.");
}

QString EverythingElsePageModel::footnoteInfo() const {
    return pageText(
        "Clones and purgeable files can make a folder read larger than what removing it would free. Hard "
        "links are counted once within each folder.");
}

QString EverythingElsePageModel::measureTitle() const {
    return isBusy() ? pageText("Stop") : pageText("Measure again");
}

QString EverythingElsePageModel::measureSymbol() const {
    return isBusy() ? QStringLiteral("stop.fill") : QStringLiteral("arrow.clockwise");
}

// The age is counted from now_, which tick moves once a minute, so it can trail the real time by
// about that much.
QString EverythingElsePageModel::measureHelp() const {
    if (!store_) return measuredHelp(false, nullptr, now_);
    const auto& measurement = store_->everythingElseMeasurement();
    return measuredHelp(isBusy(), measurement ? &*measurement : nullptr, now_);
}

QString EverythingElsePageModel::highlightedBucket() const {
    if (!highlighted_) return {};
    const auto raw = EverythingElseGroups::rawValue(*highlighted_);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// Rebuilds at once, so the button and the glass pick up the store's new state without waiting for
// the follower.
void EverythingElsePageModel::measureOrStop() {
    if (!store_) return;
    if (isBusy())
        store_->stopEverythingElse();
    else
        store_->measureEverythingElseAgain();
    rebuild();
}

void EverythingElsePageModel::measureAgain() {
    if (!store_) return;
    store_->measureEverythingElseAgain();
    rebuild();
}

void EverythingElsePageModel::back() {
    if (store_) store_->showOverviewSummary();
}

// An unknown name leaves the highlight as it is, and entering the bucket already highlighted emits
// nothing.
void EverythingElsePageModel::enterBucket(const QString& bucket) {
    for (const auto candidate : EverythingElseGroups::allBuckets()) {
        const auto raw = EverythingElseGroups::rawValue(candidate);
        if (bucket.toStdString() != raw) continue;
        if (highlighted_ == candidate) return;
        highlighted_ = candidate;
        emit highlightedBucketChanged();
        return;
    }
}

// Only the highlighted bucket can clear the highlight. When the pointer goes from one bucket to
// the next and the new one's enter comes first, the old one's late leave does nothing.
void EverythingElsePageModel::leaveBucket(const QString& bucket) {
    if (!highlighted_ || highlightedBucket() != bucket) return;
    highlighted_.reset();
    emit highlightedBucketChanged();
}

// Emits changed without reading the stores again, so that the age in the help text is worked out
// anew.
void EverythingElsePageModel::tick() {
    now_ = Clock::shared()->now();
    emit changed();
}

}  // namespace vantorel::everythingElse
