/*
 * Drives the state a menu shows, from checking to ready or clear, then through cleaning and
 * cleaned back to a result. Scans and cleans run as coroutines on the store; each holds a Work
 * token, and starting new work cancels the old token, so that a late answer is ignored. Scan
 * results arrive through the store's scan flag, which is debounced and then leads to
 * resolveAfterScan; scanTask covers answers that never moved the flag. attach has to come first,
 * since scans and cleans do not start without a store.
 */
#include "Services/MenuBar/State/MenuBarModel.h"

#include <algorithm>

#include <QCoreApplication>

#include "Utilities/ByteCount.h"

namespace vantorel {

namespace {

constexpr ScanStep menuStep = ScanStep::cachesAndDevTools;

}  // namespace

// timers has to be set, as scanFlagChanged, pollProgress and cleanTask use it unchecked;
// bindStore, power and notifier may be empty.
MenuBarModel::MenuBarModel(Parts parts, QObject* parent) : MenuViewModel(parent), parts_(std::move(parts)) {}

// ---- Attaching --------------------------------------------------------------------

void MenuBarModel::attach(KestroStore& store, bool scansAtLaunch) {
    if (hasAttached_ || !parts_.bindStore) return;
    attach(parts_.bindStore(store), scansAtLaunch);
    MenuViewModel::attach(store, scansAtLaunch);
}

void MenuBarModel::attach(std::shared_ptr<MenuStore> store, bool scansAtLaunch) {
    if (hasAttached_) return;
    hasAttached_ = true;
    store_ = std::move(store);
    if (parts_.power) {
        connect(parts_.power.get(), &SystemPower::didWake, this, &MenuBarModel::refreshAfterWake, Qt::UniqueConnection);
    }
    if (store_) {
        connect(store_.get(), &MenuStore::isScanningAllChanged, this, &MenuBarModel::scanFlagChanged);
        // The flag's current value counts as its first change.
        scanFlagChanged();
    }
    if (scansAtLaunch)
        runScan(true, false);
    else
        launchScanPending_ = true;
}

// ---- State --------------------------------------------------------------------------

void MenuBarModel::setState(MenuState next, bool animated) {
    if (next == state_) return;
    state_ = std::move(next);
    animated_ = animated;
    emit stateChanged();
}

MenuState MenuBarModel::resultState(int64_t bytes, Date lastScanned) const {
    return bytes >= 1 ? MenuState::ready(bytes, lastScanned) : MenuState::clear(lastScanned);
}

// Cleaned counts as busy until its hold ends, so an unforced scan cannot cut it short. A resting
// clear or ready is busy only while the store deletes, which covers deletions begun elsewhere.
bool MenuBarModel::isBusy() const {
    switch (state_.kind) {
    case MenuState::Kind::cleaning:
    case MenuState::Kind::cleaned:
    case MenuState::Kind::checking:
        return true;
    case MenuState::Kind::clear:
    case MenuState::Kind::ready:
        return hasStore() && store_->isDeleting();
    }
    return true;
}

bool MenuBarModel::isCachesScanInFlight() const {
    if (!hasStore()) return false;
    if (store_->isScanningAll()) return true;
    const auto queue = store_->scanQueue();
    return queue.active == menuStep || queue.isQueued(menuStep);
}

void MenuBarModel::setPanelVisible(bool visible) {
    if (panelVisible_ == visible) return;
    panelVisible_ = visible;
    emit panelVisibleChanged();
}

QString MenuBarModel::stateName() const {
    switch (state_.kind) {
    case MenuState::Kind::checking:
        return QStringLiteral("checking");
    case MenuState::Kind::clear:
        return QStringLiteral("clear");
    case MenuState::Kind::ready:
        return QStringLiteral("ready");
    case MenuState::Kind::cleaning:
        return QStringLiteral("cleaning");
    case MenuState::Kind::cleaned:
        return QStringLiteral("cleaned");
    }
    return {};
}

QDateTime MenuBarModel::lastScannedTime() const {
    if (!state_.lastScanned) return {};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(state_.lastScanned->time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

double MenuBarModel::barFraction() const {
    // A total below 1 is ruled out before the division; 300 of 1200 bytes gives 0.25.
    if (state_.kind != MenuState::Kind::cleaning || state_.total < 1) return 0;
    return std::clamp(static_cast<double>(state_.bytes) / static_cast<double>(state_.total), 0.0, 1.0);
}

QStringList MenuBarModel::checkingPhrases() {
    static const char* const phrases[] = {"Pondering\u2026",         "Rummaging\u2026",      "Snooping around\u2026",
                                          "Dusting shelves\u2026",   "Sifting\u2026",        "Counting crumbs\u2026",
                                          "Peeking in caches\u2026", "Lifting the rug\u2026"};
    QStringList list;
    for (const char* phrase : phrases) list << QCoreApplication::translate("MenuBar", phrase);
    return list;
}

// ---- Scans ----------------------------------------------------------------------------

void MenuBarModel::cancelActiveWork() {
    if (activeWork_) activeWork_->cancel();
    activeWork_.reset();
}

void MenuBarModel::cancelBackgroundRefresh() {
    if (backgroundRefresh_) backgroundRefresh_->cancel();
    backgroundRefresh_.reset();
}

// Forced breaks into a check or the cleaned hold, but nothing starts while a clean or a deletion
// runs. Older work is cancelled before the new token is stored, so an earlier scanTask cannot
// clear it or resolve the state.
void MenuBarModel::runScan(bool forced, bool rescan) {
    if (!hasStore()) return;
    if (state_.kind == MenuState::Kind::cleaning || store_->isDeleting()) return;
    if (isBusy() && !forced) return;
    launchScanPending_ = false;
    cancelBackgroundRefresh();
    cancelActiveWork();
    setState(MenuState::checking(), true);
    auto work = std::make_shared<Work>();
    activeWork_ = work;
    scanTask(QPointer(this), store_, work, rescan);
}

QCoro::Task<> MenuBarModel::scanTask(QPointer<MenuBarModel> self, std::shared_ptr<MenuStore> store,
                                     std::shared_ptr<Work> work, bool rescan) {
    auto scanning = store->scanThroughQueue(menuStep, rescan);
    co_await std::move(scanning);
    // The model may be gone or the scan replaced by now; store and work are shared pointers held
    // by the coroutine, so both can be used after the wait.
    if (!self || work->cancelled) co_return;
    self->activeWork_.reset();
    // The store may have answered from results it already had, with no
    // scan flag going up and down for the subscription to see.
    if (self->state_.kind == MenuState::Kind::checking && store->exists() && !store->isScanningAll() &&
        store->hasSessionResults(menuStep))
        self->resolveAfterScan(true);
}

void MenuBarModel::resolveAfterScan(bool animated) {
    if (!hasStore()) return;
    hasSessionScan_ = true;
    const Date lastScanned = store_->lastScanCompletedAt().value_or(now());
    const int64_t bytes = store_->safeRecoverableBytes();
    // The new state comes before the follow-ups, because a waiting clean looks at it: ready can
    // start the clean, clear reports zero bytes. Both flags are dropped before use, so each
    // request is served once.
    setState(resultState(bytes, lastScanned), animated);
    if (menuScanArmed_) {
        menuScanArmed_ = false;
        if (!panelVisible_ && parts_.notifier) parts_.notifier->notifyScanResult(std::max<int64_t>(bytes, 0));
    }
    if (notificationCleanAwaitsScan_) {
        notificationCleanAwaitsScan_ = false;
        performCleanFromNotification();
    }
}

void MenuBarModel::resolveFromCache(bool animated) {
    const auto lastScanned = hasStore() ? store_->lastScanCompletedAt() : std::nullopt;
    if (!lastScanned) {
        runScan(false, false);
        return;
    }
    setState(resultState(store_->safeRecoverableBytes(), *lastScanned), animated);
}

void MenuBarModel::scanFlagChanged() {
    // Each change restarts the wait, and only the flag's value at its end counts. A flag last
    // delivered as down that goes up and down again within scanFlagQuiet is not passed on.
    if (scanFlagTimer_) scanFlagTimer_->cancel();
    QPointer self(this);
    scanFlagTimer_ = parts_.timers->after(scanFlagQuiet, [self] {
        if (!self || !self->hasStore()) return;
        const bool scanning = self->store_->isScanningAll();
        if (self->deliveredScanFlag_ == scanning) return;
        self->deliveredScanFlag_ = scanning;
        self->handleScanFlag(scanning);
    });
}

void MenuBarModel::handleScanFlag(bool scanning) {
    if (scanning) {
        storeScanWasInFlight_ = true;
        // A scan started anywhere, the window included, stands in for the
        // deferred launch scan.
        launchScanPending_ = false;
        return;
    }
    // A fall counts only after a delivered rise, so the first value at attach, when down, resolves
    // nothing.
    if (!storeScanWasInFlight_) return;
    storeScanWasInFlight_ = false;
    if (state_.kind == MenuState::Kind::cleaning || state_.kind == MenuState::Kind::cleaned) return;
    resolveAfterScan(true);
}

void MenuBarModel::menuDidOpen() {
    if (!hasStore()) return;
    // Opening the menu withdraws a clean that a notification left waiting, so the end of the scan
    // does not start it.
    notificationCleanAwaitsScan_ = false;
    // Checking with results at hand and nothing running is resolved at once. That sets
    // hasSessionScan_, so the branches below treat the menu as scanned.
    if (state_.kind == MenuState::Kind::checking && !store_->isScanningAll() && !activeWork_ && !backgroundRefresh_ &&
        store_->hasSessionResults(menuStep)) {
        launchScanPending_ = false;
        resolveAfterScan(false);
    }
    if (launchScanPending_) {
        runScan(true, false);
    } else if (isBusy()) {
        return;
    } else if (hasSessionScan_) {
        const auto lastScanned = store_->lastScanCompletedAt();
        if (!lastScanned) {
            runScan(false, false);
            return;
        }
        // The known result shows at once, and only one older than freshness is renewed behind it.
        resolveFromCache(false);
        if (now() - *lastScanned > freshness) startBackgroundRefresh();
    } else {
        runScan(false, false);
    }
}

void MenuBarModel::scanNow() {
    menuScanArmed_ = true;
    runScan(true, true);
}

void MenuBarModel::startBackgroundRefresh() {
    if (!hasStore() || backgroundRefresh_) return;
    if (store_->isDeleting() || store_->isScanningAll()) return;
    const auto queue = store_->scanQueue();
    if (queue.active == menuStep || queue.isQueued(menuStep)) return;
    auto work = std::make_shared<Work>();
    backgroundRefresh_ = work;
    refreshTask(QPointer(this), store_, work);
}

QCoro::Task<> MenuBarModel::refreshTask(QPointer<MenuBarModel> self, std::shared_ptr<MenuStore> store,
                                        std::shared_ptr<Work> work) {
    // The result arrives through the scan flag; the state stays meanwhile.
    store->requestScans({menuStep});
    auto settling = store->waitUntilSettled(menuStep);
    co_await std::move(settling);
    // A cancelled refresh must not reset backgroundRefresh_, which may hold a newer token.
    if (!self || work->cancelled) co_return;
    self->backgroundRefresh_.reset();
}

void MenuBarModel::refreshAfterWake() {
    if (!hasStore() || !hasSessionScan_ || isBusy()) return;
    const auto lastScanned = store_->lastScanCompletedAt();
    if (!lastScanned) return;
    if (now() - *lastScanned > freshness && !(parts_.power && parts_.power->isLowPowerModeEnabled()))
        startBackgroundRefresh();
}

// ---- Cleaning ---------------------------------------------------------------------------

int64_t MenuBarModel::cleanableBytes(std::vector<DeletionCandidate>* candidates) {
    auto found = store_->manualSafeCleanupCandidates(true);
    int64_t total = 0;
    // A negative size adds nothing: 500, -1 and 200 give 700.
    for (const auto& candidate : found) total = ByteCount::sum(total, std::max<int64_t>(candidate.sizeBytes, 0));
    if (candidates) *candidates = std::move(found);
    return total;
}

// True only when a clean has started. The candidates are counted afresh, as the bytes in the ready
// state date from when it was set, and the same list goes to the task, so the bar's total matches
// what is handed over for cleaning.
bool MenuBarModel::clean() {
    if (!hasStore() || state_.kind != MenuState::Kind::ready) return false;
    if (store_->isDeleting() || store_->isInteractiveSafeCleanupInProgress()) return false;
    std::vector<DeletionCandidate> candidates;
    const int64_t total = cleanableBytes(&candidates);
    if (total <= 0) {
        settleOnCleanableBytes();
        return false;
    }
    cancelBackgroundRefresh();
    cancelActiveWork();
    setState(MenuState::cleaning(0, total), true);
    auto work = std::make_shared<Work>();
    activeWork_ = work;
    cleanTask(QPointer(this), work, std::move(candidates));
    return true;
}

// Capped at the total, so 1200 moved of 1000 shows 1000. An unchanged figure sets no state, and a
// late poll after cleaning has ended is ignored.
void MenuBarModel::mirrorCleaningProgress(int64_t moved) {
    if (state_.kind != MenuState::Kind::cleaning) return;
    const int64_t shown = std::min(state_.total, moved);
    if (shown != state_.bytes) setState(MenuState::cleaning(shown, state_.total), false);
}

// Each tick schedules the next; the chain ends when the mirror is cancelled or the model is gone.
void MenuBarModel::pollProgress(std::shared_ptr<Work> mirror, std::shared_ptr<DeletionProgressBuffer> buffer) {
    QPointer self(this);
    mirror->timer = parts_.timers->after(progressPoll, [self, mirror, buffer] {
        if (!self || mirror->cancelled) return;
        self->mirrorCleaningProgress(buffer->snapshot().bytesMovedToTrash);
        self->pollProgress(mirror, buffer);
    });
}

QCoro::Task<> MenuBarModel::cleanTask(QPointer<MenuBarModel> self, std::shared_ptr<Work> work,
                                      std::vector<DeletionCandidate> candidates) {
    auto store = self->store_;
    if (!self->hasStore()) co_return;
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    // Polling has its own token, so it can stop at the end of the clean while work lives on
    // through the cleaned hold.
    auto mirror = std::make_shared<Work>();
    self->pollProgress(mirror, buffer);

    auto cleaning = store->performManualSafeCleanNow(std::move(candidates), buffer);
    const ScheduledCleaningSummary summary = co_await std::move(cleaning);
    // Done before the check on self, as the coroutine shares the store and can still reach it when
    // the model is gone.
    store->publishOnboardingCelebrationIfNeeded(summary.bytesMovedToTrash);
    mirror->cancel();
    if (!self) co_return;
    // The poll's last word, so the bar does not stop short of the end.
    self->mirrorCleaningProgress(buffer->snapshot().bytesMovedToTrash);
    // Taken before the cancelled check, so a cancelled clean does not leave the flag set for a
    // later one.
    const bool fromNotification = std::exchange(self->cleanFromNotification_, false);
    if (work->cancelled) co_return;

    if (!summary.skippedForAnotherClean && !summary.failed && summary.bytesMovedToTrash > 0) {
        self->setState(MenuState::cleaned(summary.bytesMovedToTrash), true);
        if (fromNotification && !self->panelVisible_ && self->parts_.notifier)
            self->parts_.notifier->notifyCleaned(summary.bytesMovedToTrash);
        // activeWork_ keeps the token during the hold, so a forced scan can cancel it and this
        // timer then does nothing.
        work->timer = self->parts_.timers->after(cleanedHold, [self, work] {
            if (!self || work->cancelled) return;
            self->settleOnCleanableBytes();
            if (self->activeWork_ == work) self->activeWork_.reset();
        });
        co_return;
    }
    self->settleOnCleanableBytes();
    if (self->activeWork_ == work) self->activeWork_.reset();
}

void MenuBarModel::settleOnCleanableBytes() {
    const auto lastScanned = hasStore() ? store_->lastScanCompletedAt() : std::nullopt;
    if (!lastScanned) {
        resolveFromCache(true);
        return;
    }
    // Counts the candidates left, so a partial clean returns to ready with the remainder, and one
    // that leaves nothing becomes clear.
    setState(resultState(cleanableBytes(), *lastScanned), true);
}

void MenuBarModel::performCleanFromNotification() {
    switch (state_.kind) {
    case MenuState::Kind::clear:
    case MenuState::Kind::ready:
        // Set ahead of clean, whose task reads it when done, and taken back if no clean starts. A
        // clear state cannot clean, so with the panel closed it reports zero bytes instead.
        cleanFromNotification_ = true;
        if (clean()) return;
        cleanFromNotification_ = false;
        if (state_.kind == MenuState::Kind::clear && !panelVisible_ && parts_.notifier)
            parts_.notifier->notifyScanResult(0);
        return;
    case MenuState::Kind::cleaning:
    case MenuState::Kind::cleaned:
        return;
    case MenuState::Kind::checking:
        // The request waits only while a scan is under way; resolveAfterScan then picks it up.
        if (isCachesScanInFlight()) notificationCleanAwaitsScan_ = true;
        return;
    }
}

}  // namespace vantorel
