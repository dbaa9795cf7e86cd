/*
 * Puts the state of a snapshot store into words and a choice of control, and runs the removal
 * behind a confirmation. Texts are computed on each read, so the store's signals, a new clock
 * value and plan changes all end in the one `changed` signal that makes bindings read again. A
 * removal goes from `beginRemoval`, which fixes the plan, to either `cancelRemoval` or
 * `confirmRemoval`, which hands that plan to the store and then refreshes the disk figures.
 */
#include "Views/Overview/OverviewSnapshotRowModel.h"

#include <QUrl>
#include <ctime>

#include "Platform/AppBundles.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel::overview {

namespace {

QString snapshotRowText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString snapshotRowFormat(std::string_view key, std::initializer_list<FormatArgument> arguments) {
    return QString::fromStdString(formatLocalized(key, arguments));
}

// Broken down in the local time zone, since "today" depends on the user's midnight. `localtime_r`
// fills the caller's own buffer, not one shared between threads.
std::tm snapshotRowLocalDay(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// The day of the year restarts at 0 each January, so the year has to match too: 1 January of two
// different years has the same `tm_yday`.
bool snapshotRowSameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

void openDiskUtilityApplication() {
    const auto found = AppRegistry::applicationURLs("com.apple.DiskUtility");
    // Without a match nothing opens, and `front()` below needs at least one entry.
    if (found.empty()) return;
    DesktopLauncher::shared()->openUrl(QUrl::fromLocalFile(QString::fromStdString(found.front().string())));
}

}  // namespace

// The clock is read once here so that day texts work before the first `setNow`.
OverviewSnapshotRowModel::OverviewSnapshotRowModel(QObject* parent)
    : QObject(parent), now_(Clock::shared()->now()), openDiskUtility_(openDiskUtilityApplication) {}

void OverviewSnapshotRowModel::setStore(LocalSnapshotStore* store) {
    // Setting the same store again must not connect a second time, or one store change would emit
    // `changed` twice.
    if (store_ == store) return;
    // The old store may live on, and its signals would otherwise keep reaching this row.
    // Disconnecting the empty handles of the first call does nothing.
    for (auto& connection : storeConnections_) disconnect(connection);
    store_ = store;
    if (store_) {
        // Signal to signal: the store's change is passed on as `changed`, with no state copied
        // here.
        storeConnections_[0] =
            connect(store_, &LocalSnapshotStore::snapshotsChanged, this, &OverviewSnapshotRowModel::changed);
        storeConnections_[1] =
            connect(store_, &LocalSnapshotStore::hasTriedReadingChanged, this, &OverviewSnapshotRowModel::changed);
        storeConnections_[2] =
            connect(store_, &LocalSnapshotStore::isRemovingChanged, this, &OverviewSnapshotRowModel::changed);
        storeConnections_[3] =
            connect(store_, &LocalSnapshotStore::lastRemovalChanged, this, &OverviewSnapshotRowModel::changed);
    }
    emit changed();
}

void OverviewSnapshotRowModel::setNow(Date now) {
    now_ = now;
    emit changed();
}

// Compares calendar days, not elapsed hours: a snapshot from 23:50 seen at 0:10 is "yesterday"
// although only 20 minutes have passed. A date that is neither day, even a later one, gets the
// month form.
QString OverviewSnapshotRowModel::dayText(Date date, Date now) {
    const auto day = snapshotRowLocalDay(date);
    if (snapshotRowSameDay(day, snapshotRowLocalDay(now))) return snapshotRowText("today");
    if (snapshotRowSameDay(day, snapshotRowLocalDay(calendarDaysBefore(now, 1)))) return snapshotRowText("yesterday");
    // The month's abbreviation in the user's language, then the day.
    char text[64] = {};
    // 0 means the text didn't fit, and the buffer's content is then unspecified, so it isn't used.
    if (std::strftime(text, sizeof text, "%b %-d", &day) == 0) return {};
    // `strftime` writes in the C locale's encoding, which need not be UTF-8.
    return QString::fromLocal8Bit(text);
}

// The first source with something to say wins: the removal outcome, then the snapshot list, then
// whether a reading was tried. While the store reports an outcome, the count stays hidden.
QString OverviewSnapshotRowModel::detail() const {
    if (!store_) return snapshotRowText("Checking...");
    if (const auto outcome = store_->currentRemovalOutcome()) {
        using Kind = SnapshotRemovalOutcome::Kind;
        switch (outcome->kind) {
        case Kind::removed: {
            QString text = outcome->count == 1
                               ? snapshotRowText("Removed 1")
                               : snapshotRowFormat("Removed %lld", {static_cast<long long>(outcome->count)});
            // The middle part appears only when the freed size is known. The pieces join to
            // "Removed 3", " and freed ...", ", kept the newest", so their leading spaces and
            // comma matter.
            if (outcome->freedBytes) text += snapshotRowFormat(" and freed %@", {formatBytes(*outcome->freedBytes)});
            return text + snapshotRowText(", kept the newest");
        }
        case Kind::someLeft:
            return snapshotRowFormat(
                "Removed %lld, but %lld couldn't be removed",
                {static_cast<long long>(outcome->removedCount), static_cast<long long>(outcome->leftCount)});
        case Kind::noneRemoved:
            return snapshotRowText("These couldn't be removed. Try again, or use Disk Utility.");
        case Kind::unverified:
            return snapshotRowText("Couldn't check what was removed. Try again in a moment.");
        }
    }
    if (const auto& snapshots = store_->snapshots()) {
        // `oldest()` is dereferenced only in the branches with at least one snapshot.
        if (snapshots->count() >= 2)
            return snapshotRowFormat(
                "%lld on this Mac, the oldest from %@",
                {static_cast<long long>(snapshots->count()), dayText(*snapshots->oldest(), now_).toStdString()});
        if (snapshots->count() == 1)
            return snapshotRowFormat("1 on this Mac, from %@, kept for the next backup",
                                     {dayText(*snapshots->oldest(), now_).toStdString()});
        return snapshotRowText("None on this Mac right now");
    }
    // No list at all differs from an empty one: it reads as a failure once a reading was tried,
    // and as still pending before that.
    return store_->hasTriedReading() ? snapshotRowText("Couldn't check right now") : snapshotRowText("Checking...");
}

// True after a removal that left snapshots behind, or when the newest one counts as old at `now_`.
// The other two outcomes don't decide it and fall through to the age test.
bool OverviewSnapshotRowModel::showsDiskUtility() const {
    if (!store_) return false;
    if (const auto outcome = store_->currentRemovalOutcome())
        if (outcome->kind == SnapshotRemovalOutcome::Kind::someLeft ||
            outcome->kind == SnapshotRemovalOutcome::Kind::noneRemoved)
            return true;
    const auto& snapshots = store_->snapshots();
    return snapshots && snapshots->newestIsOld(now_);
}

QString OverviewSnapshotRowModel::trailing() const {
    if (!store_) return {};
    const auto& snapshots = store_->snapshots();
    // Remove takes precedence over Disk Utility. The test for a running removal keeps the button,
    // then titled "Removing...", in place even when the list has nothing removable left.
    if ((snapshots && !snapshots->removable().empty()) || store_->isRemoving()) return QStringLiteral("remove");
    if (showsDiskUtility()) return QStringLiteral("diskUtility");
    return {};
}

QString OverviewSnapshotRowModel::removeTitle() const {
    return isRemoving() ? snapshotRowText("Removing...") : snapshotRowText("Remove");
}

QString OverviewSnapshotRowModel::confirmationTitle() const {
    // Counts the plan and not the store's current list, so the title matches what `confirmRemoval`
    // will pass on.
    const auto count = plan_ ? plan_->size() : 0;
    if (count == 1) return snapshotRowText("Remove 1 Time Machine snapshot?");
    return snapshotRowFormat("Remove %lld Time Machine snapshots?", {static_cast<long long>(count)});
}

QString OverviewSnapshotRowModel::info() {
    return snapshotRowText(
        "Time Machine saves a snapshot every hour so you can get files back without your backup disk. Old ones keep "
        "deleted files around and count as System Data. Remove keeps the newest and the one from your last backup, "
        "which Time Machine may still need.");
}

QString OverviewSnapshotRowModel::confirmationText() {
    return snapshotRowText(
        "Snapshots may hold the only copy of files you changed or deleted since your last backup. Removed snapshots "
        "can't be put back. Brisklet keeps the newest snapshot and the one from your last backup, which Time Machine "
        "may still need. Backups on your backup disk aren't touched.");
}

QString OverviewSnapshotRowModel::diskUtilityHelp() {
    return snapshotRowText(
        "Brisklet keeps the newest snapshot and the one from your last backup, which Time Machine may still need. To "
        "delete those too, choose View > Show APFS Snapshots in Disk Utility.");
}

QString OverviewSnapshotRowModel::confirmationDiskUtilityHelp() {
    return snapshotRowText("In Disk Utility, choose View > Show APFS Snapshots to pick which ones to delete.");
}

void OverviewSnapshotRowModel::beginRemoval() {
    // A running removal blocks a new plan.
    if (isRemoving()) return;
    // A copy, so a later reading of the store can't change what the open confirmation covers.
    // Without a store or a list the plan is empty but still set, and `hasPlan` is true.
    std::vector<LocalSnapshot> removable;
    if (store_ && store_->snapshots()) removable = store_->snapshots()->removable();
    plan_ = std::move(removable);
    emit changed();
}

void OverviewSnapshotRowModel::cancelRemoval() {
    plan_.reset();
    emit changed();
}

void OverviewSnapshotRowModel::openDiskUtilityFromConfirmation() {
    cancelRemoval();
    openDiskUtility();
}

void OverviewSnapshotRowModel::openDiskUtility() {
    // Calling an empty `std::function` would throw, and `setOpenDiskUtility` accepts one.
    if (openDiskUtility_) openDiskUtility_();
}

void OverviewSnapshotRowModel::confirmRemoval() {
    // The first call clears the plan, so a second click finds none and starts no second removal.
    if (!plan_) return;
    // Moved out before the reset, which destroys the plan's contents.
    auto targets = std::move(*plan_);
    plan_.reset();
    emit changed();
    // The flow captures these guarded pointers and not `this`, so it can outlast the row. Each
    // turns null if its store is destroyed.
    QPointer<LocalSnapshotStore> store = store_;
    QPointer<DiskSummaryStore> disk = diskStore_;
    startFlow([store, disk, targets = std::move(targets)](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->remove(targets);
        // Comes after the awaited removal so the figures are read once it has ended. The pointer
        // is tested only here because the disk store may go away during the wait.
        if (disk) disk->refresh(false);
    });
}

}  // namespace vantorel::overview
