/*
 * Keeps the main-thread state of the on-device models and announces its changes. A refresh takes a
 * reading on a pool thread, and readLatest then publishes it with the installed blocks, judges a
 * pending download request against it and forgets removed names that are present again. The
 * setters are the way values change: published ones go through publish, which signals, while the
 * request and the removed names are saved to the defaults instead. Coroutines hold a QPointer
 * across each wait, because the store may be destroyed before they resume.
 */
#include "Services/SystemModels/State/AppleIntelligenceModelStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "Platform/PlatformRoots.h"
#include "Platform/SystemInfo.h"
#include "Platform/UserDefaults.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/SystemModels/AppleIntelligenceAccounts.h"
#include "Services/SystemModels/AppleIntelligenceAliasLanguage.h"
#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "Services/SystemModels/AppleIntelligenceModelReader.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel {

namespace Rules = AppleIntelligenceStoreRules;

namespace {

// The parameters are taken by value so that they live in the coroutine and then in the pool job,
// whatever the caller does with its own copies meanwhile.
QCoro::Task<AppleIntelligenceWorker::Outcome> runWorkerOnPool(std::string operation, nlohmann::json request,
                                                              double timeout) {
    auto call = QtConcurrent::run([operation = std::move(operation), request = std::move(request), timeout] {
        return AppleIntelligenceWorker::run(operation, request, timeout);
    });
    co_return co_await std::move(call);
}

std::optional<std::int64_t> shownAvailableBytesOfHome() {
    const auto capacity = VolumeCapacityReader::read(PlatformRoots::current().home);
    if (!capacity) return std::nullopt;
    return capacity->availableBytes;
}

}  // namespace

// Binds each outside operation to its real implementation. The clock, the home folder and the
// other sources are looked up when an operation is called, not here; the guide panel is the
// exception and is fetched once.
AppleIntelligenceModelStore::Services AppleIntelligenceModelStore::liveServices() {
    Services services;
    services.read = [] {
        return AppleIntelligenceModelReader::read(AppleIntelligenceModelReader::defaultAssetRoot(),
                                                  Clock::shared()->now());
    };
    services.installedBlocks = [] {
        return AppleIntelligenceDownloadBlock::installedBlocks(
            AppleIntelligenceDownloadBlock::managedPreferencesFile());
    };
    services.runWorker = runWorkerOnPool;
    services.siriLanguage = [] { return AppleIntelligenceAliasLanguage::siriLanguage(); };
    services.definedAliasValues = [](const std::string& key) {
        return AppleIntelligenceAliasLanguage::defined(key, AppleIntelligenceAliasLanguage::usageAliasFolder());
    };
    services.recordRemoval = [](const std::vector<AppleIntelligenceModelSet>& sets,
                                const AppleIntelligenceReading& before, std::optional<std::int64_t> freed) {
        CleanupHistoryStore::shared().appendAppleIntelligenceRemoval(sets, before, freed);
    };
    services.otherAccounts = [] { return AppleIntelligenceAccounts::others(); };
    services.shownAvailableBytes = shownAvailableBytesOfHome;
    services.rawAvailableBytes = [] {
        return VolumeRawCapacityReader::readAvailableBytes(PlatformRoots::current().home);
    };
    services.settleSleep = [](VolumeCapacityReader::Seconds interval) { std::this_thread::sleep_for(interval); };
    services.writeProfile = [](const std::string& bytes) {
        return AppleIntelligenceDownloadBlock::writeProfile(bytes, AppleIntelligenceDownloadBlock::profileDirectory());
    };
    services.removeProfile = [](const std::filesystem::path& file) {
        AppleIntelligenceDownloadBlock::removeProfile(file);
    };
    services.open = [](const std::string& url) {
        return DesktopLauncher::shared()->openUrl(QUrl(QString::fromStdString(url)));
    };
    services.guidePanel = SettingsGuidePanel::shared();
    services.sleep = [](double seconds) {
        // The timer takes whole milliseconds, so seconds are scaled and rounded: 0.25 becomes 250
        // ms, and anything below half a millisecond becomes 0.
        return QCoro::sleepFor(std::chrono::milliseconds(std::llround(seconds * 1000)));
    };
    services.monotonicNow = monotonicSeconds;
    services.now = [] { return Clock::shared()->now(); };
    return services;
}

bool AppleIntelligenceModelStore::isSupportedHere() {
    static const bool supported = Rules::isSupported(SystemInfo::current());
    return supported;
}

AppleIntelligenceModelStore::AppleIntelligenceModelStore(std::shared_ptr<UserDefaults> defaults, Services services,
                                                         bool isSupported, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), services_(std::move(services)), isSupported_(isSupported) {
    // Starting at the present moment makes the quiet time after a launch count from the launch,
    // not from the default date. This calls the now service, which must therefore be set, as must
    // the defaults used below.
    lastArrivalChange_ = services_.now();
    downloadRequest_ = Rules::loadDownloadRequest(*defaults_);
    removedSetNames_ = Rules::loadRemovedSetNames(*defaults_);
}

AppleIntelligenceModelStore& AppleIntelligenceModelStore::shared() {
    // The parent is whatever application object exists at the first call, so that call must come
    // after its creation for the store to have one.
    static auto* store = new AppleIntelligenceModelStore(standardUserDefaults(), liveServices(), isSupportedHere(),
                                                         QCoreApplication::instance());
    return *store;
}

// ---- Derived ----------------------------------------------------------------

bool AppleIntelligenceModelStore::isWaitingInSettings() const {
    return phase_ == Phase::waitingForProfileInstall || phase_ == Phase::waitingForProfileRemoval;
}

bool AppleIntelligenceModelStore::canStop() const {
    // In the two waiting phases stop does nothing; those waits end through cancelWaiting.
    return phase_ == Phase::checking || phase_ == Phase::releasing;
}

bool AppleIntelligenceModelStore::offersRemove() const {
    return Rules::offers(reading_, isProfileInstalled()).remove;
}

bool AppleIntelligenceModelStore::offersDownloadAgain() const {
    return Rules::offers(reading_, isProfileInstalled()).downloadAgain;
}

bool AppleIntelligenceModelStore::isRelevant() const {
    return isSupported_ && Rules::isRelevant(reading_, isProfileInstalled(), lastOutcome_);
}

bool AppleIntelligenceModelStore::isDownloading() const {
    // An installed block keeps this false even after a download was requested, since the blocked
    // types cannot arrive.
    return lastOutcome_ && lastOutcome_->kind == AppleIntelligenceOutcome::Kind::downloadRequested &&
           installedBlocks_.empty();
}

std::optional<double> AppleIntelligenceModelStore::arrivalPollInterval() const {
    return Rules::arrivalPollInterval(lastOutcome_, isProfileInstalled());
}

// ---- Actions ----------------------------------------------------------------

QCoro::Task<> AppleIntelligenceModelStore::refresh() {
    // Leaves before anything is read, so hasTriedReading stays false on an unsupported system.
    if (!isSupported_) co_return;
    auto reading = readLatest();
    co_await std::move(reading);
}

QCoro::Task<> AppleIntelligenceModelStore::refreshAccounts() {
    QPointer<AppleIntelligenceModelStore> self(this);
    // The job gets its own copy of the function, so the pool thread never touches the store.
    auto listing = QtConcurrent::run([list = services_.otherAccounts] { return list(); });
    auto accounts = co_await std::move(listing);
    if (!self) co_return;
    setOtherAccounts(std::move(accounts));
}

void AppleIntelligenceModelStore::stop() {
    if (canStop()) setIsStopping(true);
}

void AppleIntelligenceModelStore::cancelWaiting() {
    // waitUntil sees the flag at its next check, after at most about one second of sleep.
    waitCancelled_ = true;
    services_.guidePanel->hide();
}

QCoro::Task<AppleIntelligenceReading> AppleIntelligenceModelStore::readLatest() {
    // Numbers the readings so that only the newest is published. If pass 1 is still running when
    // pass 2 starts, pass 1 finds 1 against 2 and returns its result to its caller without
    // publishing, whichever ends first.
    const int pass = ++latestPass_;
    QPointer<AppleIntelligenceModelStore> self(this);
    auto reading = QtConcurrent::run([read = services_.read] { return read(); });
    auto taken = co_await std::move(reading);
    if (!self) co_return taken;
    auto blocks = services_.installedBlocks();
    // Set before the pass is compared, because an overtaken reading was still an attempt.
    setHasTriedReading(true);
    // A reading overtaken by a newer one is not published, even when it
    // ends last.
    if (pass != latestPass_) co_return taken;
    // The reading and the blocks go out before noteArrivals, so a listener to the outcome change
    // sees the state it was judged from.
    setReading(taken);
    setInstalledBlocks(std::move(blocks));
    noteArrivals(taken);
    std::vector<std::string> present;
    for (const auto& set : taken.present()) present.push_back(set.set.name);
    auto remaining = Rules::forgetting(present, removedSetNames_);
    // The setter writes to the defaults, so an unchanged list is skipped. With A and B remembered
    // and B present again, only A is kept and saved.
    if (remaining != removedSetNames_) setRemovedSetNames(std::move(remaining));
    co_return taken;
}

void AppleIntelligenceModelStore::noteArrivals(const AppleIntelligenceReading& reading) {
    // The first reading counts as a change, since there is nothing to compare it with. Equal sets
    // leave the time alone: a change at 10:00 and the same sets at 10:01 give one minute of quiet.
    // This must precede the verdict, which uses that time.
    if (!previousSets_ || *previousSets_ != reading.sets) lastArrivalChange_ = services_.now();
    // Stored even with no request pending, so that a request made later already has a reading to
    // compare with.
    previousSets_ = reading.sets;
    if (!downloadRequest_) return;
    const auto verdict =
        Rules::arrivalOutcome(lastOutcome_, *downloadRequest_, reading.sets, lastArrivalChange_, services_.now());
    // Replaces the last outcome even when the verdict holds none, which clears it. Without a
    // pending request the outcome stays untouched.
    setLastOutcome(verdict.outcome);
    if (verdict.requestDone) setDownloadRequest(std::nullopt);
}

QCoro::Task<bool> AppleIntelligenceModelStore::waitUntil(std::function<bool()> condition, double limit) {
    QPointer<AppleIntelligenceModelStore> self(this);
    // Measured on the monotonic clock: a wall clock set forward or back
    // while the user is in the settings must not end or stretch the wait.
    const double deadline = services_.monotonicNow() + limit;
    for (;;) {
        // The limit and the cancellation come before the condition, so a limit of 0 gives false
        // even if the condition already holds. With a limit of 3 the condition is tried at about
        // 0, 1 and 2 seconds.
        if (services_.monotonicNow() >= deadline || waitCancelled_) co_return false;
        if (condition()) co_return true;
        auto pause = services_.sleep(1.0);
        co_await std::move(pause);
        if (!self) co_return false;
    }
}

// Tries the links in table order and ends with the first that opens. Malformed links are skipped,
// and if none opens the method returns without a report.
void AppleIntelligenceModelStore::openProfilesPane() {
    for (const auto url : AppleIntelligenceDownloadBlock::profilesPaneURLs) {
        const std::string link(url);
        if (!QUrl(QString::fromStdString(link), QUrl::StrictMode).isValid()) continue;
        if (services_.open(link)) return;
    }
}

void AppleIntelligenceModelStore::showGuide(SettingsGuidePanel::Guide guide) {
    // The panel is shared and may keep the callback longer than the store lives, so the callback
    // holds a guarded pointer.
    QPointer<AppleIntelligenceModelStore> self(this);
    services_.guidePanel->show(guide, [self] {
        if (self) self->cancelWaiting();
    });
}

// ---- Published state ----------------------------------------------------------

template <typename T>
void AppleIntelligenceModelStore::publish(T& field, T value, void (AppleIntelligenceModelStore::*changed)()) {
    // The field is assigned before either signal, so a directly connected slot reads the new
    // value. The field's own signal comes first, then stateChanged, on which properties such as
    // isBusy and canStop rely.
    field = std::move(value);
    emit(this->*changed)();
    emit stateChanged();
}

void AppleIntelligenceModelStore::setReading(AppleIntelligenceReading reading) {
    // publish needs both arguments to have the same type, hence the explicit optional around the
    // reading.
    publish(reading_, std::optional(std::move(reading)), &AppleIntelligenceModelStore::readingChanged);
}

void AppleIntelligenceModelStore::setHasTriedReading(bool tried) {
    publish(hasTriedReading_, tried, &AppleIntelligenceModelStore::hasTriedReadingChanged);
}

void AppleIntelligenceModelStore::setInstalledBlocks(std::vector<std::string> blocks) {
    publish(installedBlocks_, std::move(blocks), &AppleIntelligenceModelStore::installedBlocksChanged);
}

void AppleIntelligenceModelStore::setOtherAccounts(std::vector<AppleIntelligenceAccount> accounts) {
    publish(otherAccounts_, std::move(accounts), &AppleIntelligenceModelStore::otherAccountsChanged);
}

void AppleIntelligenceModelStore::setPhase(Phase phase) {
    publish(phase_, phase, &AppleIntelligenceModelStore::phaseChanged);
}

void AppleIntelligenceModelStore::setLastOutcome(std::optional<AppleIntelligenceOutcome> outcome) {
    publish(lastOutcome_, std::move(outcome), &AppleIntelligenceModelStore::lastOutcomeChanged);
}

void AppleIntelligenceModelStore::setIsStopping(bool stopping) {
    publish(isStopping_, stopping, &AppleIntelligenceModelStore::isStoppingChanged);
}

void AppleIntelligenceModelStore::setDownloadRequest(std::optional<DownloadRequest> request) {
    // Memory is updated first and the save reads the member, because the argument has been moved
    // from. No signal is sent; an empty request is passed on to the save as well.
    downloadRequest_ = std::move(request);
    Rules::saveDownloadRequest(downloadRequest_, *defaults_);
}

void AppleIntelligenceModelStore::setRemovedSetNames(std::vector<std::string> names) {
    // Callers hand over the complete list, which replaces the old one in memory and in the
    // defaults; nothing is merged here.
    removedSetNames_ = std::move(names);
    Rules::saveRemovedSetNames(removedSetNames_, *defaults_);
}

}  // namespace vantorel
