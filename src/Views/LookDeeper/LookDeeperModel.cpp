/*
 * Waits for Full Disk Access while a view is on screen, then either closes the sheet or scans the
 * locked places and reveals what they held. appear() creates a stop source and starts
 * pollUntilGranted(), which passes a positive probe on to handleGrant(). disappear() requests a
 * stop, and both coroutines honour it at their next check. The store must be set before appear():
 * without one polling ends at once, and further calls do nothing until disappear().
 */
#include "LookDeeperModel.h"

#include <QVariantMap>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::LookDeeper {

LookDeeperModel::LookDeeperModel(QObject* parent) : QObject(parent), timers_(FlowTimers::live()) {}

LookDeeperModel::~LookDeeperModel() {
    // Coroutines still suspended see the stop request when they resume and leave without touching
    // the destroyed model.
    disappear();
}

void LookDeeperModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    emit storeChanged();
}

void LookDeeperModel::setContext(Context context) {
    if (context_ == context) return;
    context_ = context;
    emit contextChanged();
}

void LookDeeperModel::setDidClean(bool didClean) {
    if (didClean_ == didClean) return;
    didClean_ = didClean;
    // leadText() depends on both values, so they share one signal.
    emit contextChanged();
}

QString LookDeeperModel::leadText() const {
    if (context_ == Context::onboarding && didClean_)
        return QString::fromStdString(
            localized("That was the easy part. More clutter hides in folders macOS keeps locked."));
    return QString::fromStdString(localized("Some clutter hides in folders macOS keeps locked."));
}

QString LookDeeperModel::headlineFigure() const {
    return findings_ ? QString::fromStdString(formatBytes(findings_->bytes)) : QString();
}

// The partial case comes first because its total is not final: a partial scan with 0 bytes must
// not report that nothing was hiding.
std::string LookDeeperModel::smallFindingsMessage(const LockedPlacesFindings& findings) {
    if (findings.isPartial)
        return localized(
            "Large Files and the uninstaller are ready. Brisklet is still checking your projects, so more "
            "may turn up.");
    if (findings.bytes >= 1)
        return localized("Large Files and the uninstaller are ready, and Brisklet found a little more to clean too.");
    return localized("Large Files and the uninstaller are ready. Nothing big was hiding in the locked folders.");
}

QString LookDeeperModel::smallFindingsMessage() const {
    return findings_ ? QString::fromStdString(smallFindingsMessage(*findings_)) : QString();
}

QVariantList LookDeeperModel::categories() const {
    QVariantList list;
    if (!findings_) return list;
    for (const auto& category : findings_->categories)
        list.append(QVariantMap{
            {"kind", static_cast<int>(category.kind)},
            {"symbol", QString::fromStdString(std::string(category.symbol()))},
            {"title", QString::fromStdString(category.title())},
            {"size", QString::fromStdString(formatBytes(category.bytes))},
        });
    return list;
}

QString LookDeeperModel::finishTitle() const {
    return QString::fromStdString(localized(isWorthLeadingWith() ? "Show me" : "Continue"));
}

QString LookDeeperModel::phaseName() const {
    switch (phase_) {
    case Phase::asking:
        return QStringLiteral("asking");
    case Phase::scanning:
        return QStringLiteral("scanning");
    case Phase::revealed:
        return QStringLiteral("revealed");
    }
    // Reached only by a value outside the enum.
    return {};
}

void LookDeeperModel::setPhase(Phase phase) {
    phase_ = phase;
    emit phaseChanged();
}

void LookDeeperModel::appear() {
    // polling_ doubles as the running flag. It stays set after a grant, so showing the view again
    // does not start a second scan.
    if (polling_) return;
    polling_.emplace();
    pollUntilGranted(polling_->get_token());
}

void LookDeeperModel::disappear() {
    if (!polling_) return;
    // Destroying a stop source does not request a stop, so the request has to come first. The
    // coroutine's token keeps the shared state alive after the reset.
    polling_->request_stop();
    polling_.reset();
}

// The flag changes and signals once, while settingsOpened is emitted on every call, even with no
// opener set.
void LookDeeperModel::letKestroIn() {
    if (!didOpenSettings_) {
        didOpenSettings_ = true;
        emit didOpenSettingsChanged();
    }
    emit settingsOpened();
    if (openSettings_) openSettings_();
}

void LookDeeperModel::finish() {
    if (context_ == Context::onboarding && store_ && isWorthLeadingWith()) {
        // findings_ holds a value here, since isWorthLeadingWith() is false without one. Taking
        // the front entry as the largest relies on the categories being ordered by size.
        const auto& categories = findings_->categories;
        const bool developerLargest =
            !categories.empty() && categories.front().kind == OnboardingResultsCategory::Kind::devArtifacts;
        store_->setSelectedTab(developerLargest ? KestroStore::Tab::devTools : KestroStore::Tab::appCaches);
    }
    emit finished();
}

QCoro::Task<> LookDeeperModel::pollUntilGranted(std::stop_token stop) {
    // The model may go away while a probe or a sleep is pending: every
    // resumption checks the stop token before it touches the model.
    const auto timers = timers_;
    while (!stop.stop_requested()) {
        if (!store_) co_return;
        const bool granted = co_await store_->probeFullDiskAccess();
        // The store can vanish during the probe while the model lives on, so its pointer is
        // checked again too.
        if (stop.stop_requested() || !store_) co_return;
        // Only a difference is written, in either direction, so a withdrawn access is recorded as
        // well.
        if (granted != store_->hasFullDiskAccess()) store_->applyFullDiskAccess(granted);
        if (granted) {
            co_await handleGrant(stop);
            co_return;
        }
        FlowSleep pause(*timers, pollSeconds, stop);
        co_await pause;
    }
}

QCoro::Task<> LookDeeperModel::handleGrant(std::stop_token stop) {
    // The sheet has nothing to reveal: it selects the overview tab and closes without scanning.
    if (context_ == Context::sheet) {
        store_->setSelectedTab(KestroStore::Tab::overview);
        emit finished();
        co_return;
    }
    setPhase(Phase::scanning);
    const auto timers = timers_;
    const double startedAt = timers->now();
    // The local copy keeps the callable alive while its task is suspended, even if the model is
    // destroyed meanwhile. The default captures the store pointer instead of the model for the
    // same reason.
    auto scan = scan_ ? scan_ : [store = store_](std::stop_token token) { return store->scanLockedPlaces(token); };
    auto scanning = scan(stop);
    auto findings = co_await scanning;
    const double shown = timers->now() - startedAt;
    // The scanning screen stays long enough to be read, however fast the scan.
    if (shown < minimumScanningSeconds && !stop.stop_requested()) {
        // A scan of 0.4 s is followed by a rest of 1.1 s.
        FlowSleep rest(*timers, minimumScanningSeconds - shown, stop);
        co_await rest;
    }
    // Covers both waits above; up to here only locals and constants are used, so the first member
    // access comes after this check.
    if (stop.stop_requested()) co_return;
    // Stored before the phase changes, because phaseChanged makes QML read the findings' texts.
    findings_ = std::move(findings);
    setPhase(Phase::revealed);
}

}  // namespace vantorel::LookDeeper
