/*
 * Runs the clean, scan and uninstall requests against the app's store and puts their outcomes into
 * words. A flow that finds onboarding unfinished reveals the window and stops; otherwise it
 * selects a tab, reveals the window, waits for the scans it depends on and acts on the result. The
 * waits suspend on the store's change signal, during which the user or another flow may act, so
 * conditions are read again afterwards. Clean and scan return an outcome whose styled answer marks
 * the size in bold, while the uninstall flow ends in a review, a refusal or silence.
 */
#include "Services/EntryPoints/State/IntentRouter.h"

#include <filesystem>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/NextEmission.h"

namespace vantorel {

namespace {

constexpr ScanStep caches = ScanStep::cachesAndDevTools;
constexpr ScanStep apps = ScanStep::apps;

// As the file manager tells it: a link counts by what it points to.
bool existsAt(const std::string& path) {
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // there.
    return std::filesystem::exists(path, error);
}

}  // namespace

// ---- Answers ------------------------------------------------------------------

StyledAnswer StyledAnswer::bolding(int64_t bytes, std::string text) {
    StyledAnswer answer{std::move(text), std::nullopt};
    const std::string figure = formatBytes(bytes);
    // The figure is found by formatting the bytes again, so the text must have been built with
    // formatBytes from the same number. If that gives "2 MB", "Moved 2 MB of junk to the Trash."
    // gets start 6 and length 4. A text without the figure stays plain.
    if (const auto at = answer.text.find(figure); at != std::string::npos) answer.bold = {{at, figure.size()}};
    return answer;
}

std::string StyledAnswer::marked(std::string_view open, std::string_view close) const {
    if (!bold) return text;
    const auto [at, length] = *bold;
    // A range that does not lie in the text marks nothing.
    if (at > text.size() || length > text.size() - at) return text;
    return text.substr(0, at) + std::string(open) + text.substr(at, length) + std::string(close) +
           text.substr(at + length);
}

std::string IntentRouter::CleanOutcome::failureNote(int failedCount) {
    // Each note begins with a space because it is appended to a finished sentence; zero failures
    // add nothing.
    if (failedCount == 0) return {};
    if (failedCount == 1) return localized(" 1 item couldn't be moved.");
    return formatLocalized(" %lld items couldn't be moved.", {static_cast<long long>(failedCount)});
}

std::string IntentRouter::CleanOutcome::dialog() const {
    switch (kind) {
    case Kind::setupIncomplete:
        return localized("Finish setting up Brisklet first.");
    case Kind::busy:
        return localized("Brisklet is already cleaning.");
    case Kind::nothingToClean:
        return localized("No junk to clean right now.");
    case Kind::scanIncomplete:
        return localized("The scan stopped before it finished, so nothing was cleaned.");
    case Kind::cleaned:
        // A clean that moved nothing gets its own sentence, without the count of failed items.
        if (bytes < 1) return localized("Brisklet couldn't move the junk to the Trash. Open Brisklet to see why.");
        return formatLocalized("Moved %@ of junk to the Trash.", {formatBytes(bytes)}) + failureNote(failedCount);
    }
    return {};
}

StyledAnswer IntentRouter::CleanOutcome::styledAnswer() const {
    // The condition mirrors dialog: only this case has a figure to mark. The two must change
    // together.
    if (kind == Kind::cleaned && bytes >= 1) return StyledAnswer::bolding(bytes, dialog());
    return {dialog(), std::nullopt};
}

std::string IntentRouter::ScanOutcome::dialog() const {
    switch (kind) {
    case Kind::setupIncomplete:
        return localized("Finish setting up Brisklet first.");
    case Kind::busy:
        return localized("Brisklet is cleaning right now. Scan again when it's done.");
    case Kind::scanIncomplete:
        return localized("The scan stopped before it finished.");
    case Kind::found:
        // A finished scan with nothing to recover shares the wording of a clean that found
        // nothing.
        if (bytes < 1) return localized("No junk to clean right now.");
        return formatLocalized("Found %@ of junk that's safe to clean.", {formatBytes(bytes)});
    }
    return {};
}

StyledAnswer IntentRouter::ScanOutcome::styledAnswer() const {
    if (kind == Kind::found && bytes >= 1) return StyledAnswer::bolding(bytes, dialog());
    return {dialog(), std::nullopt};
}

std::pair<std::string, std::string> IntentRouter::refusal(UninstallMiss miss, const std::string& name) {
    if (miss == UninstallMiss::notListed)
        return {formatLocalized("Brisklet could not find %@ in its app list", {name}),
                formatLocalized("Brisklet's App Uninstaller lists apps in Applications, on drives you plug in, and "
                                "in folders you add in Settings, and never Apple's built-in apps. Check where %@ is "
                                "installed and try again.",
                                {name})};
    return {
        formatLocalized("%@ is no longer there", {name}),
        formatLocalized("Brisklet could not find %@ where it was. It may have been moved or already removed.", {name})};
}

// ---- Flows ----------------------------------------------------------------------

IntentRouter::IntentRouter(Parts parts) : parts_(std::move(parts)) {}

// Checks run from cheap to costly: setup, a clean under way, then the scan. Each early return
// gives the kind that dialog turns into the user's answer.
QCoro::Task<IntentRouter::CleanOutcome> IntentRouter::cleanSafeJunk(bool reduceMotion, Date now) {
    using Kind = CleanOutcome::Kind;
    auto& store = *parts_.store;
    if (!parts_.onboardingDone()) {
        parts_.reveal();
        co_return CleanOutcome{Kind::setupIncomplete};
    }
    // Selected before the window is revealed, so it comes up on the right tab, even when the
    // answer is that a clean is already running.
    store.setSelectedTab(IntentStore::Tab::overview);
    parts_.reveal();
    if (isCleaning()) co_return CleanOutcome{Kind::busy};

    // A running or queued cache scan is joined instead of starting a second one; recent results
    // skip the wait altogether.
    if (isCacheScanInProgress()) {
        co_await waitForCacheScan();
    } else if (!hasFreshCacheResults(now)) {
        co_await store.scanThroughQueue(caches, true);
        co_await waitForCacheScan();
    }
    // The end of the wait does not prove success: a scan that stopped early also settles, but
    // leaves no session results.
    if (!store.hasSessionResults(caches)) co_return CleanOutcome{Kind::scanIncomplete};
    if (store.safeRecoverableBytes() < 1) co_return CleanOutcome{Kind::nothingToClean};
    // A clean may have started while this one waited.
    if (isCleaning()) co_return CleanOutcome{Kind::busy};

    auto cleaning = store.cleanSafeItemsFromOverview(reduceMotion);
    // The store may still decline, even after reporting at least one recoverable byte; that is
    // answered as nothing to clean.
    if (!cleaning) co_return CleanOutcome{Kind::nothingToClean};
    const ScheduledCleaningSummary summary = co_await std::move(*cleaning);
    co_return CleanOutcome{Kind::cleaned, summary.bytesMovedToTrash, static_cast<int>(summary.failedItems.size())};
}

QCoro::Task<IntentRouter::ScanOutcome> IntentRouter::scanMac() {
    using Kind = ScanOutcome::Kind;
    auto& store = *parts_.store;
    if (!parts_.onboardingDone()) {
        parts_.reveal();
        co_return ScanOutcome{Kind::setupIncomplete};
    }
    store.setSelectedTab(IntentStore::Tab::overview);
    parts_.reveal();
    // Only a running deletion counts here: a scan can follow a safe clean.
    if (store.isDeleting()) co_return ScanOutcome{Kind::busy};

    // While a category scan is running, only the cache step is requested; otherwise a full scan
    // starts. The figure returned below covers the safe items in either case.
    if (store.scanQueue().isRunningCategoryScan())
        store.requestScanIfNeeded({caches});
    else
        store.scanEverything();
    co_await waitForCacheScan();
    if (!store.hasSessionResults(caches)) co_return ScanOutcome{Kind::scanIncomplete};
    co_return ScanOutcome{Kind::found, store.safeRecoverableBytes()};
}

// Both strings are taken by value, as they are needed after several suspensions.
QCoro::Task<> IntentRouter::showUninstaller(std::string appID, std::string name) {
    auto& store = *parts_.store;
    if (!parts_.onboardingDone()) {
        parts_.reveal();
        co_return;
    }
    store.setSelectedTab(IntentStore::Tab::uninstaller);
    store.showInstalledAppsSection();
    // The selection must be exactly this one app, because isStillWaiting compares against it after
    // each wait.
    store.setSelectedAppIDs({appID});
    store.setUninstallerFocus(appID, name);
    parts_.reveal();
    // Permission is read anew before the test below, so access granted since the last check
    // counts.
    store.refreshPermission();
    // Without Full Disk Access the uninstaller stays open on the app.
    if (!store.hasFullDiskAccess()) co_return;

    store.requestScanIfNeeded({apps});
    bool listed = co_await appIsListed(appID);
    // A rescan can only help an app that is on disk. One that is gone goes straight on to the
    // refusal.
    if (!listed && existsAt(appID)) {
        if (!isStillWaiting(appID)) co_return;
        // The list may predate the app: one forced rescan before refusing.
        store.requestScan({apps});
        listed = co_await appIsListed(appID);
    }
    // The user moved on, or a review opened meanwhile: nothing to show.
    if (!isStillWaiting(appID)) co_return;

    // The disk is looked at again because the waits take time. Listed and present opens the
    // review; present but unlisted is notListed; absent is gone, even if the list still names it.
    const bool exists = existsAt(appID);
    if (listed && exists) {
        co_await requestUninstallReview();
        co_return;
    }
    const auto [title, detail] = refusal(!listed && exists ? UninstallMiss::notListed : UninstallMiss::gone, name);
    parts_.showRefusal(title, detail);
}

// ---- Waits and tests --------------------------------------------------------------

bool IntentRouter::isCleaning() const {
    return parts_.store->isDeleting() || parts_.store->isInteractiveSafeCleanupInProgress();
}

bool IntentRouter::isCacheScanInProgress() const {
    const auto& store = *parts_.store;
    // A full scan counts as a cache scan whatever the queue says.
    if (store.isScanningAll()) return true;
    const auto queue = store.scanQueue();
    return queue.active == caches || queue.isQueued(caches);
}

bool IntentRouter::hasFreshCacheResults(Date now) const {
    const auto& store = *parts_.store;
    // Results of this session are required as well: a recent completion time alone is not enough.
    if (!store.hasSessionResults(caches)) return false;
    const auto completed = store.lastScanCompletedAt();
    // A completion "later" than now (the clock went back) counts as fresh.
    return completed && now - *completed <= freshness;
}

bool IntentRouter::isStillWaiting(const std::string& appID) const {
    const auto& store = *parts_.store;
    // Another tab, a changed selection or an existing uninstall plan each ends the wait's purpose,
    // so the flow stops without a message.
    return store.selectedTab() == IntentStore::Tab::uninstaller &&
           store.selectedAppIDs() == std::set<std::string>{appID} && !store.hasUninstallPlan();
}

QCoro::Task<> IntentRouter::waitUntil(const std::function<bool()>& done) {
    // The condition is tested before the first suspension and after each change signal, so what it
    // reads must be announced by that signal. A store that no longer exists ends the wait too;
    // callers cannot take a return as proof that the condition holds. The function is held by
    // reference and must live until the wait is over.
    const auto store = parts_.store;
    while (store->exists() && !done()) co_await nextEmission(store.get(), &IntentStore::changed);
}

QCoro::Task<> IntentRouter::waitForCacheScan() {
    const auto store = parts_.store;
    // The cache step settles first; full and project scans have flags of their own and may still
    // be running, so they are awaited next.
    co_await store->waitUntilSettled(caches);
    // Named, not a temporary of the co_await: this compiler destroys such a
    // temporary's captures twice.
    const std::function<bool()> settled = [store] { return !store->isScanningAll() && !store->isScanningProjects(); };
    co_await waitUntil(settled);
}

QCoro::Task<bool> IntentRouter::appIsListed(std::string appID) {
    const auto store = parts_.store;
    const std::function<bool()> decided = [store, appID] {
        // Being listed decides at once, even in mid-scan. Not being listed decides only when no
        // app scan is running, active or queued, since one of those could still add it.
        if (store->listsApp(appID)) return true;
        const auto queue = store->scanQueue();
        return !(store->isScanningInstalledApps() || queue.active == apps || queue.isQueued(apps));
    };
    co_await waitUntil(decided);
    // Read again because the wait also ends when the store is gone.
    co_return store->exists() && store->listsApp(appID);
}

QCoro::Task<> IntentRouter::requestUninstallReview() {
    // A review function supplied with the parts takes the place of the store's own request.
    if (parts_.reviewUninstall)
        co_await parts_.reviewUninstall();
    else
        co_await parts_.store->requestUninstallSelectedApps();
}

}  // namespace vantorel
