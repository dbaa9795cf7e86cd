/*
 * Turns app removals recorded by a background agent into leftover reviews, shown one at a time.
 * Pending records are drained into a queue; processQueue takes the front entry once the host is
 * free and has disk access, prepare builds a plan, present shows it, and the host's signals lead
 * the phase through cleaning back to idle. Beside this, the on/off switch registers the agent
 * through a serial job chain and pings it to derive its health. Slow work runs on worker threads,
 * so state is checked again after a wait.
 */
#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "Platform/UserDefaults.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Services/RemovedApps/State/ApplicationsFolderWatcher.h"
#include "Services/RemovedApps/State/WatchBusPeers.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/State/NextEmission.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TestHost.h"

namespace vantorel {

namespace fs = std::filesystem;
namespace Handoff = RemovedAppHandoff;
namespace Policy = RemovedAppWatchPolicy;

namespace {

constexpr const char* onboardingKey = "hasCompletedOnboarding";

// The live watch of the application folders: untracked, so the whole index
// arrives after every change.
class FolderPresenceWatch final : public RemovedAppReviewMonitor::PresenceWatch {
public:
    FolderPresenceWatch(std::vector<fs::path> roots, std::function<void(std::set<std::string>)> onChange)
        : watcher_(std::move(roots), false, Policy::FollowTiming{}) {
        // The callback is in place before start(), so no index can arrive while there is nothing
        // to receive it.
        watcher_.onChange = [onChange = std::move(onChange)](const ApplicationsFolderIndex& index) {
            onChange(index.bundleIDs());
        };
        watcher_.start();
    }
    ~FolderPresenceWatch() override { watcher_.stop(); }

private:
    ApplicationsFolderWatcher watcher_;
};

// An empty path when this process's own executable cannot be determined.
fs::path ownAgentBesideThisExecutable() {
    const auto self = WatchBusPeers::executableOfProcess(static_cast<std::uint32_t>(::getpid()));
    if (!self) return {};
    return fs::path(*self).parent_path() / Handoff::agentExecutableName;
}

}  // namespace

// The one agent path goes to the service, the channel and the check on answers, so all three mean
// the agent installed beside this executable. Without a session bus the channel gets an empty
// optional.
RemovedAppReviewMonitor::Dependencies RemovedAppReviewMonitor::live(Window window) {
    const auto agent = ownAgentBesideThisExecutable();
    std::optional<QDBusConnection> bus;
    if (auto session = QDBusConnection::sessionBus(); session.isConnected()) bus = session;
    return {
        .defaults = standardUserDefaults(),
        .agentService = std::make_shared<SystemdUserAgentService>(SystemdUserAgentService::live(agent)),
        .channel = std::make_shared<BusWatchChannel>(bus, agent.string()),
        .timers = FlowTimers::live(),
        .ownAgentExecutable = agent,
        .managesLiveAgent = !TestHost::isActive(),
        .places = RemovedAppPresence::Places::live(),
        .window = std::move(window),
        .openLoginItemsSettings = {},
        .presenceWatch =
            [](std::vector<fs::path> roots, std::function<void(std::set<std::string>)> onChange) {
                return std::make_unique<FolderPresenceWatch>(std::move(roots), std::move(onChange));
            },
    };
}

// The base class reads dependencies.defaults before the member takes the argument by move, because
// bases are initialised first. The body must therefore read dependencies_, not the moved-from
// parameter.
RemovedAppReviewMonitor::RemovedAppReviewMonitor(Dependencies dependencies, QObject* parent)
    : QObject(parent), RemovedAppMonitor(dependencies.defaults), dependencies_(std::move(dependencies)) {
    const auto& defaults = *dependencies_.defaults;
    isEnabled_ = defaults.boolean(offerLeftoverReviewKey);
    // A windowless start counts as a window opened for review, so the launch can end again when
    // there turns out to be nothing to show.
    openedWindowForReview_ = startsWindowless(defaults);
    quitsWhenDone_ = openedWindowForReview_;
    connect(dependencies_.channel.get(), &WatchChannel::pong, this, &RemovedAppReviewMonitor::agentAnswered);
}

RemovedAppReviewMonitor::~RemovedAppReviewMonitor() {
    cancelProbe();
    // The defaults object is shared and may outlive the monitor, so the observer is taken out by
    // hand. A negative id means none was added.
    if (onboardingObserver_ >= 0) dependencies_.defaults->removeObserver(onboardingObserver_);
}

void RemovedAppReviewMonitor::onNextTurn(std::function<void()> work) {
    // With this as the timer's context, work still waiting is dropped if the monitor is destroyed
    // first, so callers may capture this.
    QTimer::singleShot(0, this, std::move(work));
}

// ---- Attaching ------------------------------------------------------------------

void RemovedAppReviewMonitor::attach(KestroStore& store) {
    attach(std::make_shared<StoreReviewHost>(store));
}

void RemovedAppReviewMonitor::attach(std::shared_ptr<ReviewHost> host) {
    host_ = std::move(host);
    observeHost();
    // With reviews on, the agent is registered again at attach and records left from earlier are
    // drained. Otherwise an agent still registered is taken down.
    if (isEnabled_ && dependencies_.managesLiveAgent) {
        runAgentWork([this] { return reconcileAgentRegistration(); });
        drainPendingRemovals();
    } else {
        updateHealth();
        stopWatchingWhileOff();
    }
}

void RemovedAppReviewMonitor::observeHost() {
    // A second attach would otherwise leave the old host's handlers connected and run them beside
    // the new ones.
    for (const auto& connection : hostConnections_) disconnect(connection);
    hostConnections_.clear();
    auto* host = host_.get();
    // The starting values matter: the handlers below act on a change from these, not on the state
    // itself, so a plan already open at attach is still noticed when it closes.
    hadPlan_ = host->hasReviewPlan();
    hadSummary_ = host->hasCleanupSummary();
    wasDeleting_ = host->isDeleting();
    hadAccess_ = host->hasFullDiskAccess();
    wasLookDeeperPresented_ = host->isLookDeeperPresented();

    // Each handler runs on the next turn, once the store has settled.
    hostConnections_.push_back(connect(host, &ReviewHost::reviewPlanChanged, this, [this] {
        const bool has = host_->hasReviewPlan();
        // Only the change from a plan to none passes. True to false: exchange returns true, which
        // differs from false, so the handler goes on. False to true stops at the second test, and
        // a signal without a change stops at the first.
        if (std::exchange(hadPlan_, has) == has || has) return;
        onNextTurn([this] { reviewSheetClosed(); });
    }));
    hostConnections_.push_back(connect(host, &ReviewHost::cleanupSummaryChanged, this, [this] {
        const bool has = host_->hasCleanupSummary();
        if (std::exchange(hadSummary_, has) == has || has) return;
        onNextTurn([this] { cleanupSummaryClosed(); });
    }));
    hostConnections_.push_back(connect(host, &ReviewHost::deletingChanged, this, [this] {
        const bool deleting = host_->isDeleting();
        if (std::exchange(wasDeleting_, deleting) == deleting || deleting) return;
        onNextTurn([this] { quitIfHeldForClean(); });
    }));
    hostConnections_.push_back(connect(host, &ReviewHost::fullDiskAccessChanged, this, [this] {
        const bool granted = host_->hasFullDiskAccess();
        // The opposite edge from the handlers above: gaining access is what lets a held queue
        // move, while losing it needs no action here.
        if (std::exchange(hadAccess_, granted) == granted || !granted) return;
        onNextTurn([this] { processQueue(); });
    }));
    hostConnections_.push_back(connect(host, &ReviewHost::lookDeeperChanged, this, [this] {
        const bool presented = host_->isLookDeeperPresented();
        if (std::exchange(wasLookDeeperPresented_, presented) == presented || presented) return;
        onNextTurn([this] {
            if (host_ && host_->hasFullDiskAccess()) processQueue();
        });
    }));

    // One observer serves the monitor for its whole life, however often a host is attached.
    if (onboardingObserver_ < 0) {
        QPointer<RemovedAppReviewMonitor> self(this);
        onboardingObserver_ = dependencies_.defaults->addObserver([self](const std::string& key) {
            if (key != onboardingKey) return;
            // The queued call runs from the event loop in the monitor's thread, after the write
            // that changed the key has returned.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) self->onboardingChanged();
                },
                Qt::QueuedConnection);
        });
    }
    // Reset to false so that onboarding completed long ago looks like a fresh change, and the
    // queue is run for the new host.
    hadCompletedOnboarding_ = false;
    onboardingChanged();
}

void RemovedAppReviewMonitor::onboardingChanged() {
    const bool completed = dependencies_.defaults->boolean(onboardingKey);
    if (std::exchange(hadCompletedOnboarding_, completed) == completed || !completed) return;
    processQueue();
}

// ---- The switch -----------------------------------------------------------------

void RemovedAppReviewMonitor::setEnabled(bool enabled) {
    // Setting the same value again must not restart registration or clear the pending records.
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    dependencies_.defaults->set(offerLeftoverReviewKey, enabled);
    emit isEnabledChanged();
    // Without a live agent the switch only stores the setting and updates the health: no
    // registration and no handoff folder is touched.
    if (!dependencies_.managesLiveAgent) {
        updateHealth();
        return;
    }
    // Turning off stops what could still report on the agent before it is unregistered, then drops
    // the queue and the pending records, so that old removals are not offered when reviews are
    // turned on again.
    if (!enabled) {
        cancelProbe();
        agentAnswered_.reset();
        setIsRestartingWatcher(false);
        updateHealth();
        unregisterAgent();
        queue_.clear();
        stopWaitingForWindow();
        Handoff::clearPending(dependencies_.places.handoffRoot);
        // A review already on screen, or its cleanup, is left alone.
        if (phase_ == Phase::preparing) {
            phase_ = Phase::idle;
            current_.reset();
        }
        updatePresenceWatch();
        return;
    }
    // Unset means not known yet. It becomes true on an answer from our agent and false only when a
    // probe runs out without one.
    agentAnswered_.reset();
    setWatcherHealth(WatcherHealth::checking);
    QPointer<RemovedAppReviewMonitor> self(this);
    runAgentWork([self]() -> QCoro::Task<> {
        // The job may have waited behind others, and the switch may be off again by now.
        if (!self || !self->isEnabled_) co_return;
        auto reconciling = self->reconcileAgentRegistration();
        co_await reconciling;
        // Settings are opened here because the user has just turned the switch on; the
        // registration at attach runs the same steps without opening anything.
        if (self && self->watcherHealth_ == WatcherHealth::needsApproval) self->openLoginItemsSettings();
    });
}

// ---- Agent work ---------------------------------------------------------------------

// Registrations and unregistrations run one after the other in call order:
// two of them interleaved could leave the agent off while reviews are on.
void RemovedAppReviewMonitor::runAgentWork(std::function<QCoro::Task<>()> work) {
    agentWork_.push_back(std::move(work));
    // A running chain takes the new job from the list itself; a second chain would let two jobs
    // overlap.
    if (isAgentWorkRunning_) return;
    // Set before the call, since a QCoro task starts running at once and may get as far as its
    // first job before returning.
    isAgentWorkRunning_ = true;
    runAgentWorkChain(QPointer<RemovedAppReviewMonitor>(this));
}

QCoro::Task<> RemovedAppReviewMonitor::runAgentWorkChain(QPointer<RemovedAppReviewMonitor> self) {
    while (self && !self->agentWork_.empty()) {
        // A lambda's captures live in the closure, not in its coroutine's frame. The closure is
        // therefore kept in this frame until the job has finished, while removing it from the list
        // lets jobs be added meanwhile.
        auto work = std::move(self->agentWork_.front());
        self->agentWork_.pop_front();
        auto running = work();
        co_await running;
    }
    if (!self) co_return;
    self->isAgentWorkRunning_ = false;
    // Sent once the list is empty, not after single jobs; turnOffForUninstall waits for it.
    emit self->agentWorkFinished();
}

QCoro::Task<> RemovedAppReviewMonitor::reconcileAgentRegistration() {
    QPointer<RemovedAppReviewMonitor> self(this);
    // The worker holds its own reference to the service and touches no member, so the monitor may
    // be destroyed while the call runs.
    auto service = dependencies_.agentService;
    auto registering = QtConcurrent::run([service] { return service->registerAgent(); });
    const auto failure = co_await registering;
    if (!self) co_return;
    auto reading = readAgentStatus();
    const auto status = co_await reading;
    if (!self) co_return;
    // A failure with the agent enabled changes nothing here, and applyAgentStatus then clears the
    // flag while reviews are on. A failure with approval pending gives false, and one with any
    // other status gives true.
    if (!failure) {
        lastRegistrationFailed_ = false;
    } else if (status != WatchAgentStatus::enabled) {
        // Approval pending is no failure: the notice asks for it instead.
        lastRegistrationFailed_ = status != WatchAgentStatus::requiresApproval;
    }
    // The owner is announced before applyAgentStatus, which starts the pings.
    announceAgentOwner();
    applyAgentStatus();
}

// The service manager is asked on a worker thread: `systemctl` may take
// seconds to answer, and the window must not wait for it. What it said is
// kept for the health figures until the next reading.
QCoro::Task<WatchAgentStatus> RemovedAppReviewMonitor::readAgentStatus() {
    QPointer<RemovedAppReviewMonitor> self(this);
    auto service = dependencies_.agentService;
    auto reading = QtConcurrent::run([service] { return service->status(); });
    const auto status = co_await reading;
    // Stored only while the monitor exists; the caller gets the status either way and checks for
    // itself whether the monitor is still there.
    if (self) self->knownAgentStatus_ = status;
    co_return status;
}

QCoro::Task<std::optional<std::string>> RemovedAppReviewMonitor::unregisterOffMain() {
    auto service = dependencies_.agentService;
    auto unregistering = QtConcurrent::run([service] { return service->unregisterAgent(); });
    co_return co_await unregistering;
}

void RemovedAppReviewMonitor::unregisterAgent() {
    QPointer<RemovedAppReviewMonitor> self(this);
    runAgentWork([self]() -> QCoro::Task<> {
        // Skipped when reviews were turned on again before this job's turn, or it would take down
        // an agent that is wanted.
        if (!self || self->isEnabled_) co_return;
        auto unregistering = self->unregisterOffMain();
        const auto failure = co_await unregistering;
        if (!self) co_return;
        // Shares its flag with registration, so a failed removal counts as a failure until a later
        // job sets or clears it.
        self->lastRegistrationFailed_ = failure.has_value();
        self->updateHealth();
    });
}

void RemovedAppReviewMonitor::stopWatchingWhileOff() {
    // For a start with reviews off: pending records are dropped and an agent still registered from
    // before is removed.
    if (isEnabled_ || !dependencies_.managesLiveAgent) return;
    Handoff::clearPending(dependencies_.places.handoffRoot);
    QPointer<RemovedAppReviewMonitor> self(this);
    runAgentWork([self]() -> QCoro::Task<> {
        if (!self || self->isEnabled_) co_return;
        auto reading = self->readAgentStatus();
        const auto status = co_await reading;
        // Checked a second time because the switch can be turned on while the status is being
        // read.
        if (!self || self->isEnabled_) co_return;
        if (status != WatchAgentStatus::enabled && status != WatchAgentStatus::requiresApproval) co_return;
        auto unregistering = self->unregisterOffMain();
        co_await unregistering;
    });
    // Also ends a launch made for a review when reviews are off. The next turn comes after attach
    // has returned.
    onNextTurn([this] { closeWindowIfOpenedForReview(); });
}

void RemovedAppReviewMonitor::restartWatcher() {
    // One restart at a time. The flag is lowered by an answer from our agent, by the end of a
    // probe, or by one of the early ways out below.
    if (!isEnabled_ || !dependencies_.managesLiveAgent || isRestartingWatcher_) return;
    setIsRestartingWatcher(true);
    // probeAgent does nothing while a probe is running, so an old one left alive would keep the
    // restarted agent from getting its full number of pings.
    cancelProbe();
    QPointer<RemovedAppReviewMonitor> self(this);
    runAgentWork([self]() -> QCoro::Task<> {
        if (!self) co_return;
        auto unregistering = self->unregisterOffMain();
        co_await unregistering;
        if (!self) co_return;
        // Turned off while the old agent was being removed: it stays removed and the restart ends
        // here.
        if (!self->isEnabled_) {
            self->setIsRestartingWatcher(false);
            co_return;
        }
        self->agentAnswered_.reset();
        auto reconciling = self->reconcileAgentRegistration();
        co_await reconciling;
        // An agent waiting for approval cannot be expected to answer, so the restart is declared
        // over now instead of at the end of the probe.
        if (self && self->watcherHealth_ == WatcherHealth::needsApproval) {
            self->setIsRestartingWatcher(false);
            self->openLoginItemsSettings();
        }
    });
}

// Acts only on the states the user can do something about; checking and the rest are left alone.
void RemovedAppReviewMonitor::fixWatcher() {
    switch (watcherHealth_) {
    case WatcherHealth::needsApproval:
        openLoginItemsSettings();
        break;
    case WatcherHealth::notRunning:
    case WatcherHealth::failedToStart:
        restartWatcher();
        break;
    default:
        break;
    }
}

void RemovedAppReviewMonitor::openLoginItemsSettings() {
    if (dependencies_.openLoginItemsSettings) dependencies_.openLoginItemsSettings();
}

QCoro::Task<bool> RemovedAppReviewMonitor::isAgentRegistered() {
    if (!dependencies_.managesLiveAgent) co_return false;
    auto reading = readAgentStatus();
    const auto status = co_await reading;
    // An agent that waits for approval counts as registered, so an uninstall removes it too.
    co_return status != WatchAgentStatus::notRegistered&& status != WatchAgentStatus::notFound;
}

QCoro::Task<> RemovedAppReviewMonitor::turnOffForUninstall() {
    QPointer<RemovedAppReviewMonitor> self(this);
    // Turning the switch off already queues the removal. With it off, a leftover registration is
    // looked for and removed directly.
    if (isEnabled_) {
        setEnabled(false);
    } else {
        auto asking = isAgentRegistered();
        const bool registered = co_await asking;
        if (!self) co_return;
        if (registered && !isEnabled_) unregisterAgent();
    }
    // The wait covers all queued agent work, not just the removal. Without the test it would never
    // end when no chain is running, as no signal would follow.
    if (self && self->isAgentWorkRunning_)
        co_await nextEmission(self.data(), &RemovedAppReviewMonitor::agentWorkFinished);
}

// ---- Probing --------------------------------------------------------------------------

void RemovedAppReviewMonitor::refreshAgentStatus() {
    if (!isEnabled_ || !dependencies_.managesLiveAgent) {
        updateHealth();
        return;
    }
    // Going through the job chain means the status is read after registrations already queued, not
    // in the middle of one.
    QPointer<RemovedAppReviewMonitor> self(this);
    runAgentWork([self]() -> QCoro::Task<> {
        if (!self) co_return;
        auto reading = self->readAgentStatus();
        co_await reading;
        if (self) self->applyAgentStatus();
    });
}

void RemovedAppReviewMonitor::applyAgentStatus() {
    if (isEnabled_ && dependencies_.managesLiveAgent) {
        // An answer from before approval was withdrawn says nothing about the agent now.
        if (knownAgentStatus_ == WatchAgentStatus::requiresApproval) agentAnswered_.reset();
        if (knownAgentStatus_ == WatchAgentStatus::enabled) lastRegistrationFailed_ = false;
        updateHealth();
        // Being enabled does not prove that the agent runs, so it is asked as well; the probe's
        // end updates the health again.
        probeAgent();
        return;
    }
    updateHealth();
}

void RemovedAppReviewMonitor::announceAgentOwner() {
    dependencies_.channel->announceOwner(Policy::resolvedPath(dependencies_.ownAgentExecutable.string()));
}

void RemovedAppReviewMonitor::agentAnswered(const QString& path) {
    // A late answer must not change the health after the switch was turned off.
    if (!isEnabled_) return;
    // Another copy's agent may answer too; only ours counts.
    if (Policy::resolvedPath(path.toStdString()) != Policy::resolvedPath(dependencies_.ownAgentExecutable.string()))
        return;
    // The first flag ends the current probe's loop and is cleared when the next one starts; the
    // second feeds the health and stays beyond the probe.
    answeredDuringProbe_ = true;
    agentAnswered_ = true;
    setIsRestartingWatcher(false);
    updateHealth();
}

void RemovedAppReviewMonitor::probeAgent() {
    // probeStop_ holds a value exactly while a probe is running, which makes it the guard against
    // a second one.
    if (!isEnabled_ || !dependencies_.managesLiveAgent || probeStop_) return;
    answeredDuringProbe_ = false;
    probeStop_.emplace();
    // The timers are passed in as a shared pointer so that the coroutine's sleep stays valid even
    // if the monitor is destroyed during it.
    probe(QPointer<RemovedAppReviewMonitor>(this), dependencies_.timers, probeStop_->get_token());
}

QCoro::Task<> RemovedAppReviewMonitor::probe(QPointer<RemovedAppReviewMonitor> self, std::shared_ptr<FlowTimers> timers,
                                             std::stop_token stop) {
    for (int attempt = 0; attempt < probeAttempts; ++attempt) {
        if (!self || stop.stop_requested()) co_return;
        // Leaves the loop but still runs the closing steps below, unlike a stop, which skips them.
        if (self->answeredDuringProbe_ || !self->isEnabled_) break;
        self->dependencies_.channel->ping();
        co_await FlowSleep(*timers, probeInterval, stop);
    }
    // A stopped probe must touch nothing: cancelProbe has already cleared probeStop_, and by now
    // it may belong to a newer probe.
    if (!self || stop.stop_requested()) co_return;
    self->probeStop_.reset();
    self->setIsRestartingWatcher(false);
    // Silence counts as no answer only once the attempts are used up, and not when the switch was
    // turned off in between.
    if (self->isEnabled_ && !self->answeredDuringProbe_) self->agentAnswered_ = false;
    self->updateHealth();
}

void RemovedAppReviewMonitor::cancelProbe() {
    if (!probeStop_) return;
    // The running probe's token shares the stop state, so it still sees the request after the
    // source is gone.
    probeStop_->request_stop();
    probeStop_.reset();
}

// A single question independent of the switch and of the health: it uses its own listener and
// leaves the probe's flags alone.
QCoro::Task<bool> RemovedAppReviewMonitor::ownAgentAnswers(double seconds) {
    if (!dependencies_.managesLiveAgent) co_return false;
    const auto own = Policy::resolvedPath(dependencies_.ownAgentExecutable.string());
    auto received = std::make_shared<bool>(false);
    auto listening =
        connect(dependencies_.channel.get(), &WatchChannel::pong, this, [received, own](const QString& path) {
            if (Policy::resolvedPath(path.toStdString()) == own) *received = true;
        });
    dependencies_.channel->ping();
    QPointer<RemovedAppReviewMonitor> self(this);
    auto timers = dependencies_.timers;
    const double deadline = timers->now() + seconds;
    while (timers->now() < deadline && !*received) {
        // The flag is looked at every 0.2 seconds, so with one second allowed there are about five
        // sleeps before giving up.
        co_await FlowSleep(*timers, 0.2);
        // The connection went with the monitor, so there is nothing left to disconnect.
        if (!self) co_return *received;
    }
    disconnect(listening);
    co_return *received;
}

void RemovedAppReviewMonitor::updateHealth() {
    const bool live = isEnabled_ && dependencies_.managesLiveAgent;
    // While off, the last status read is ignored, so an old reading cannot make the watcher look
    // registered.
    const auto status = live ? knownAgentStatus_ : WatchAgentStatus::notRegistered;
    setWatcherHealth(WatcherHealthTexts::derive(live, status, lastRegistrationFailed_, agentAnswered_));
}

void RemovedAppReviewMonitor::setWatcherHealth(WatcherHealth health) {
    watcherHealth_ = health;
    emit watcherHealthChanged();
}

void RemovedAppReviewMonitor::setIsRestartingWatcher(bool restarting) {
    isRestartingWatcher_ = restarting;
    emit isRestartingWatcherChanged();
}

// ---- Draining -----------------------------------------------------------------------------

void RemovedAppReviewMonitor::drainPendingRemovals() {
    if (!isEnabled_ || !dependencies_.managesLiveAgent) return;
    // Requests during a drain fold into one further pass: three calls while the worker checks lead
    // to a single extra drain, which sees records written after the first had read them.
    if (isDraining_) {
        needsAnotherDrain_ = true;
        return;
    }
    isDraining_ = true;
    drain(QPointer<RemovedAppReviewMonitor>(this));
}

QCoro::Task<> RemovedAppReviewMonitor::drain(QPointer<RemovedAppReviewMonitor> self) {
    // Copied before the wait, so the rest does not depend on the monitor for its paths.
    const auto places = self->dependencies_.places;
    auto checking = QtConcurrent::run([places] { return RemovedAppPresence::checkPendingRecords(places); });
    const auto results = co_await checking;
    if (!self) co_return;
    self->isDraining_ = false;
    if (self->isEnabled_) {
        // A record handled elsewhere while the check ran is skipped.
        std::set<std::string> stillPending;
        // The records are read again after the wait. If A and B were checked and B was discarded
        // meanwhile, only A is queued or discarded here.
        for (const auto& record : Handoff::pending(places.handoffRoot, places.now())) stillPending.insert(record.path);
        for (const auto& checked : results) {
            if (!stillPending.contains(checked.record.path)) continue;
            if (checked.stillRemoved)
                self->enqueue(checked.record);
            else
                self->discardRecord(checked.record.path);
        }
        self->processQueue();
    }
    // isDraining_ is already false at this point; otherwise this call would only set the flag
    // again and no drain would follow.
    if (std::exchange(self->needsAnotherDrain_, false)) {
        self->drainPendingRemovals();
    } else if (self->queue_.empty() && self->phase_ == Phase::idle) {
        // A launch made for a review with nothing left to show ends again.
        self->closeWindowIfOpenedForReview();
    }
}

void RemovedAppReviewMonitor::discardRecord(const std::string& path) {
    Handoff::discard(dependencies_.places.handoffRoot, path, dependencies_.places.now());
}

void RemovedAppReviewMonitor::enqueue(const Handoff::Record& record) {
    const auto app = RemovedAppPresence::appOf(record);
    if (host_) host_->forgetRemovedApp(app.bundleURL);
    const auto id = app.id();
    // An app is queued at most once and not while its own review is current, so draining the same
    // record again is harmless.
    const bool queued =
        std::any_of(queue_.begin(), queue_.end(), [&](const Pending& entry) { return entry.app.id() == id; });
    if (queued || (current_ && current_->app.id() == id)) return;
    queue_.push_back({app, record.fileNumber});
    // A new entry starts a new blocked period, so the window may be revealed once more for it.
    revealedForBlockedReview_ = false;
    updatePresenceWatch();
}

std::vector<std::string> RemovedAppReviewMonitor::queuedAppIDs() const {
    std::vector<std::string> ids;
    for (const auto& entry : queue_) ids.push_back(entry.app.id());
    return ids;
}

std::optional<std::string> RemovedAppReviewMonitor::currentAppID() const {
    if (!current_) return std::nullopt;
    return current_->app.id();
}

// ---- The queue ---------------------------------------------------------------------------

void RemovedAppReviewMonitor::processQueue() {
    // The tests go from cheapest to most intrusive: the user is asked for access only when
    // onboarding is done and nothing else is on screen. Branches that leave the entry queued rely
    // on a later signal to call this again.
    if (phase_ != Phase::idle || !host_ || queue_.empty()) {
        stopWaitingForWindow();
    } else if (!dependencies_.defaults->boolean(onboardingKey)) {
        // Completing onboarding runs the queue again.
    } else if (host_->isLookDeeperPresented()) {
        // Its closing with access granted runs the queue again.
    } else if (host_->isShowingReviewOrCleaning()) {
        waitForWindow();
    } else if (!hasAccessAfterRefresh()) {
        showWindowForAccess();
    } else {
        stopWaitingForWindow();
        auto entry = std::move(queue_.front());
        queue_.pop_front();
        // Phase and current entry are set before prepare starts, because isCurrent compares
        // against both after each wait.
        phase_ = Phase::preparing;
        current_ = entry;
        prepare(QPointer<RemovedAppReviewMonitor>(this), std::move(entry));
    }
    updatePresenceWatch();
}

bool RemovedAppReviewMonitor::hasAccessAfterRefresh() {
    // The permission is read afresh only when the known answer is no, so the usual case costs no
    // refresh.
    if (host_->hasFullDiskAccess()) return true;
    host_->refreshPermission();
    return host_->hasFullDiskAccess();
}

bool RemovedAppReviewMonitor::isCurrent(const Pending& entry) const {
    // Both tests are needed: the phase shows that preparing was not called off, and the id that it
    // is still for this app.
    return phase_ == Phase::preparing && current_ && current_->app.id() == entry.app.id();
}

QCoro::Task<> RemovedAppReviewMonitor::prepare(QPointer<RemovedAppReviewMonitor> self, Pending entry) {
    const auto places = self->dependencies_.places;
    auto contextOf = QtConcurrent::run([places, app = entry.app, number = entry.fileNumber] {
        return RemovedAppPresence::reviewContext(app, number, places);
    });
    const auto context = co_await contextOf;
    // Turned off or withdrawn meanwhile: the result is stale.
    if (!self || !self->isCurrent(entry)) co_return;
    // The app came back before its review was ready, so its record is discarded and the next entry
    // gets its turn.
    if (!context.stillRemoved) {
        self->finishReview(false);
        co_return;
    }
    // Apps that still own files: the installed ones, together with remembered ones the store
    // reports as unlisted. The app under review is passed along as an exclusion.
    auto survivors = KestroStore::unlistedDriveApps(context.installed, {entry.app.id()}, context.remembered);
    survivors.insert(survivors.end(), context.installed.begin(), context.installed.end());
    // A reference of its own keeps this host alive through the wait, even if attach replaces
    // host_.
    auto host = self->host_;
    auto planning = host->leftoverPlan(entry.app, std::move(survivors), context.trashedBundleURL);
    auto plan = co_await planning;
    if (!self || !self->isCurrent(entry)) co_return;
    if (!plan) {
        self->finishReview(false);
    } else if (host->isShowingReviewOrCleaning() || host->isLookDeeperPresented()) {
        // The host became busy while the plan was made. The entry returns to the front and keeps
        // its turn; finishReview is not used, as it would discard the record or run the queue at
        // once.
        self->phase_ = Phase::idle;
        self->current_.reset();
        self->queue_.push_front(std::move(entry));
        self->waitForWindow();
    } else {
        self->present(std::move(*plan));
    }
}

void RemovedAppReviewMonitor::present(RemovedAppLeftoverPlan plan) {
    // Read before reveal(), after which the window would count as on screen. A value already true
    // is kept through a row of reviews.
    if (!openedWindowForReview_) openedWindowForReview_ = !dependencies_.window.isOnScreen();
    phase_ = Phase::reviewing;
    dependencies_.window.reveal();
    onNextTurn([this, plan = std::move(plan)]() mutable {
        if (host_) host_->showReviewPlan(std::move(plan));
    });
}

void RemovedAppReviewMonitor::reviewSheetClosed() {
    // Plans closed in another phase were not opened by this monitor and do not concern the queue.
    if (phase_ != Phase::reviewing || !host_) return;
    // A summary means the user confirmed: the entry stays current until that summary closes, and
    // the presence watch no longer covers it.
    if (host_->hasCleanupSummary()) {
        phase_ = Phase::cleaning;
        updatePresenceWatch();
    } else if (host_->takeReviewHeldForAnotherClean() && current_) {
        // Confirmed while another cleanup ran: offered again once it ends.
        queue_.push_front(*current_);
        finishReview(true);
    } else {
        finishReview(false);
    }
}

void RemovedAppReviewMonitor::cleanupSummaryClosed() {
    if (phase_ != Phase::cleaning) return;
    if (host_ && host_->takeLeftoverCleanupFailure() && current_) {
        // What failed to move is offered again rather than lost.
        queue_.push_front(*current_);
        finishReview(true);
    } else {
        finishReview(false);
    }
}

void RemovedAppReviewMonitor::finishReview(bool keepingRecord) {
    // The app's id doubles as the path of its record. With keepingRecord the record stays, so an
    // entry put back survives a restart of the program.
    if (!keepingRecord && current_) discardRecord(current_->app.id());
    phase_ = Phase::idle;
    current_.reset();
    // The window is closed only after the last entry, so it does not flicker between reviews.
    if (!queue_.empty()) {
        processQueue();
        return;
    }
    closeWindowIfOpenedForReview();
    updatePresenceWatch();
}

// ---- The window ---------------------------------------------------------------------------

void RemovedAppReviewMonitor::waitForWindow() {
    // Connected once per wait; processQueue comes through here repeatedly while the host is busy.
    if (!windowWaiter_ && host_)
        windowWaiter_ = connect(host_.get(), &ReviewHost::changed, this, &RemovedAppReviewMonitor::windowWaiterFired);
    // A running clean is left to finish unseen, since it ends without the user. Only something
    // that needs the user, hidden in a closed window, brings the window up.
    if (revealedForBlockedReview_ || !host_ || host_->isAnyCleanInProgress() || dependencies_.window.isOnScreen())
        return;
    // Shown once per blocked period, so the user sees what holds the review.
    revealedForBlockedReview_ = true;
    openedWindowForReview_ = true;
    dependencies_.window.reveal();
}

// A busy store changes often: the queue is looked at again at most once a
// second, always with the latest state.
void RemovedAppReviewMonitor::windowWaiterFired() {
    // A look already scheduled reads the state at its own time, so changes until then need nothing
    // more.
    if (windowWaitScheduled_) return;
    auto& timers = *dependencies_.timers;
    const double now = timers.now();
    // With a throttle of one second and the last look at 10.0, a signal at 10.3 waits 0.7 seconds.
    // One at 12.0 would give minus 1.0, which is raised to 0.
    const double wait = lastWindowWaitFire_ ? std::max(0.0, *lastWindowWaitFire_ + windowWaitThrottle - now) : 0.0;
    windowWaitScheduled_ = true;
    QPointer<RemovedAppReviewMonitor> self(this);
    timers.after(wait, [self] {
        if (!self) return;
        self->windowWaitScheduled_ = false;
        self->lastWindowWaitFire_ = self->dependencies_.timers->now();
        // Waiting may have ended while the timer ran; the queue is then left alone.
        if (self->windowWaiter_)
            self->onNextTurn([self] {
                if (self) self->processQueue();
            });
    });
}

void RemovedAppReviewMonitor::stopWaitingForWindow() {
    if (windowWaiter_) disconnect(windowWaiter_);
    windowWaiter_ = {};
    // Ends the blocked period, so the next one may reveal the window again.
    revealedForBlockedReview_ = false;
}

void RemovedAppReviewMonitor::showWindowForAccess() {
    // The window stays after a grant: the user has work in it now.
    openedWindowForReview_ = false;
    quitsWhenDone_ = false;
    host_->presentLookDeeper();
    if (!dependencies_.window.isOnScreen()) dependencies_.window.reveal();
}

void RemovedAppReviewMonitor::closeWindowIfOpenedForReview() {
    // Called from several places, so it must do nothing while a review is being prepared, shown or
    // cleaned up.
    if (phase_ != Phase::idle) return;
    if (openedWindowForReview_ && host_) {
        if (host_->showsError()) {
            // The user must be able to read it.
            quitsWhenDone_ = false;
            quitsOnceCleanEnds_ = false;
        } else {
            auto& window = dependencies_.window;
            window.closeWithoutQuitting();
            // The callback is optional; without one the icon counts as not shown.
            const bool showsIcon = window.showsMenuBarIcon && window.showsMenuBarIcon();
            switch (Policy::reviewWindowExit(quitsWhenDone_, showsIcon, host_->isAnyCleanInProgress())) {
            case Policy::ReviewWindowExit::hide:
                window.hideApplication();
                break;
            case Policy::ReviewWindowExit::quitNow:
                quitsWhenDone_ = false;
                window.terminate();
                break;
            case Policy::ReviewWindowExit::quitOnceCleanEnds:
                quitsWhenDone_ = false;
                // The process stays without a window until the clean ends; quitIfHeldForClean, run
                // by the host's deleting signal, then finishes the quit.
                quitsOnceCleanEnds_ = true;
                break;
            }
        }
    }
    // Cleared even when nothing was closed, so that a window the user opens later is not closed as
    // if it were ours.
    openedWindowForReview_ = false;
}

void RemovedAppReviewMonitor::quitIfHeldForClean() {
    // Still held while any clean runs: the end of one deletion is not enough if another is in
    // progress.
    if (!quitsOnceCleanEnds_ || !host_ || host_->isAnyCleanInProgress()) return;
    quitsOnceCleanEnds_ = false;
    // A window on screen means that someone is using the program, so the held quit is given up for
    // good.
    if (!dependencies_.window.isOnScreen()) dependencies_.window.terminate();
}

void RemovedAppReviewMonitor::userOpenedWindow() {
    // From here on the window belongs to the user: finishing the queue neither closes it nor
    // quits, and a quit held for a clean is cancelled.
    openedWindowForReview_ = false;
    quitsWhenDone_ = false;
    quitsOnceCleanEnds_ = false;
}

void RemovedAppReviewMonitor::noteRemovalByKestro(const std::vector<fs::path>& bundles) {
    Handoff::ignoreBundles(dependencies_.places.handoffRoot, bundles, dependencies_.places.now());
}

// ---- Apps that come back -------------------------------------------------------------------

bool RemovedAppReviewMonitor::isPresenceWatchNeeded() const {
    // The cleaning phase is left out: files are already being moved, so an app that returns can no
    // longer call off its review.
    return isEnabled_ && (!queue_.empty() || phase_ == Phase::preparing || phase_ == Phase::reviewing);
}

void RemovedAppReviewMonitor::updatePresenceWatch() {
    if (!isPresenceWatchNeeded()) {
        presenceWatch_.reset();
        return;
    }
    // The starting flag covers the time in which the roots are computed, when presenceWatch_ is
    // still empty and a second call would start another watch.
    if (presenceWatch_ || isStartingPresenceWatch_ || !dependencies_.presenceWatch) return;
    isStartingPresenceWatch_ = true;
    QPointer<RemovedAppReviewMonitor> self(this);
    auto rootsOf = dependencies_.places.roots;
    // Parameters are copied into the coroutine's frame, while captures would vanish with this
    // local lambda at the first wait.
    auto start = [](QPointer<RemovedAppReviewMonitor> self,
                    std::function<std::vector<fs::path>()> rootsOf) -> QCoro::Task<> {
        auto computing = QtConcurrent::run(QThreadPool::globalInstance(), rootsOf);
        auto roots = co_await computing;
        if (!self) co_return;
        // Lowered before the tests below, so that giving up here does not block a later start.
        self->isStartingPresenceWatch_ = false;
        // The queue may have emptied during the wait, and a watch made now would have no one to
        // end it until the next update.
        if (!self->isPresenceWatchNeeded() || self->presenceWatch_) co_return;
        self->presenceWatch_ =
            self->dependencies_.presenceWatch(std::move(roots), [self](std::set<std::string> installedBundleIDs) {
                if (self) self->withdrawReturnedApps(std::move(installedBundleIDs));
            });
    };
    start(self, std::move(rootsOf));
}

void RemovedAppReviewMonitor::withdrawReturnedApps(std::set<std::string> installedBundleIDs) {
    std::vector<InstalledApp> candidates;
    for (const auto& entry : queue_) candidates.push_back(entry.app);
    // The current app is included only while its review can still be called off, matching
    // isPresenceWatchNeeded.
    if (current_ && (phase_ == Phase::preparing || phase_ == Phase::reviewing)) candidates.push_back(current_->app);
    if (candidates.empty()) return;
    auto withdraw = [](QPointer<RemovedAppReviewMonitor> self, std::vector<InstalledApp> candidates,
                       std::set<std::string> identifiers) -> QCoro::Task<> {
        // Reading self without a test is fine here: the task starts at once inside the monitor's
        // own call, before the first wait.
        const auto places = self->dependencies_.places;
        auto checking =
            QtConcurrent::run([places, candidates = std::move(candidates), identifiers = std::move(identifiers)] {
                return RemovedAppPresence::returnedApps(candidates, identifiers, places);
            });
        const auto returned = co_await checking;
        if (!self || returned.empty()) co_return;
        // By id, not position: the queue may have changed meanwhile.
        std::erase_if(self->queue_, [&](const Pending& entry) { return returned.contains(entry.app.id()); });
        // The records go too, or the next drain would check the same apps again.
        for (const auto& path : returned) self->discardRecord(path);
        // During preparing the review ends directly, and prepare drops its result. During
        // reviewing the plan is taken off the host, whose change signal leads to reviewSheetClosed
        // and finishes the review there.
        if (self->current_ && returned.contains(self->current_->app.id())) {
            if (self->phase_ == Phase::preparing)
                self->finishReview(false);
            else if (self->phase_ == Phase::reviewing && self->host_)
                self->host_->showReviewPlan(std::nullopt);
        }
        self->updatePresenceWatch();
    };
    withdraw(QPointer<RemovedAppReviewMonitor>(this), std::move(candidates), std::move(installedBundleIDs));
}

}  // namespace vantorel
