/*
 * Keeps the user's switch for the helper in step with the service manager. The store queues on and
 * off wishes, applies them one at a time through its manager and announces changes as signals; the
 * manager over the client can do the blocking work on pool threads and post answers to the main
 * thread. A registration that ends waiting for approval starts a chain of timed status polls.
 * Callbacks may come late, so generation counters mark outdated answers and guarded pointers cover
 * a store that is gone.
 */
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/Log.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "Utilities/State/NextEmission.h"

namespace vantorel {

namespace {

// Runs `work` on the main thread.
void onMainThread(std::function<void()> work) {
    // Queued even when called on the main thread, so `work` does not run inside the caller.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

PrivilegedHelperPreferenceStore::Schedule eventLoopSchedule() {
    // The timer is bound to `context`: once that object is destroyed, the pending work is dropped.
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, context, std::move(work));
    };
}

}  // namespace

// ---- The application's manager ------------------------------------------------------

HelperServiceStatus ClientHelperManager::status() {
    return client_.status();
}

HelperServiceStatus ClientHelperManager::registerDaemon() {
    return client_.registerHelper().status;
}

void ClientHelperManager::unregisterDaemon() {
    client_.unregisterHelper();
}

void ClientHelperManager::openApprovalSettings() {
    client_.openApprovalPrompt();
}

void ClientHelperManager::unregister(std::function<void(bool)> done) {
    // The client lives for the whole process; the answer goes back to the
    // main thread, where `done` decides whether anyone still cares.
    (void)QtConcurrent::run([client = &client_, done = std::move(done)] {
        // Only the client call runs on the worker; `done` goes back through the event loop because
        // the store it touches belongs to the main thread.
        const bool removed = client->unregisterHelper();
        onMainThread([done, removed] { done(removed); });
    });
}

void ClientHelperManager::statusOffMain(std::function<void(HelperServiceStatus)> done) {
    (void)QtConcurrent::run([client = &client_, done = std::move(done)] {
        const HelperServiceStatus status = client->status();
        onMainThread([done, status] { done(status); });
    });
}

void ClientHelperManager::registerOffMain(std::function<void(HelperServiceStatus)> done) {
    // Registering asks the service manager for the status before and after:
    // processes that can take seconds when it is busy.
    (void)QtConcurrent::run([client = &client_, done = std::move(done)] {
        const HelperServiceStatus status = client->registerHelper().status;
        onMainThread([done, status] { done(status); });
    });
}

void ClientHelperManager::observeUnresponsive(std::function<void(bool)> observer) {
    // The client reports on whichever thread reconciled, hence the hop. It holds a single
    // observer, so a later call replaces this one.
    client_.setUnresponsiveObserver([observer = std::move(observer)](bool unresponsive) {
        onMainThread([observer, unresponsive] { observer(unresponsive); });
    });
}

// ---- The switch -------------------------------------------------------------------------

PrivilegedHelperPreferenceStore::PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager,
                                                                 QObject* parent)
    : PrivilegedHelperPreferenceStore(std::move(manager), eventLoopSchedule(), parent) {}

// `status_` is read through `manager_`, which works only because `manager_` is declared first. The
// manager is shared and may outlive the store, so the observer holds a guarded pointer.
PrivilegedHelperPreferenceStore::PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager,
                                                                 Schedule schedule, QObject* parent)
    : QObject(parent), manager_(std::move(manager)), schedule_(std::move(schedule)), status_(manager_->status()) {
    manager_->observeUnresponsive([self = QPointer(this)](bool unresponsive) {
        if (self) self->setUnresponsive(unresponsive);
    });
}

PrivilegedHelperPreferenceStore& PrivilegedHelperPreferenceStore::shared() {
    // Not deleted at exit, so no QObject is torn down during static destruction, when the
    // application object may be gone.
    static auto* store =
        new PrivilegedHelperPreferenceStore(std::make_shared<ClientHelperManager>(PrivilegedMoveClient::shared()));
    return *store;
}

void PrivilegedHelperPreferenceStore::apply(HelperServiceStatus status) {
    if (status != status_) {
        logf("helper", "helper status = {}", static_cast<int>(status));
        // Stored before the signal, so slots read the new value.
        status_ = status;
        emit statusChanged();
    }
    // Checked even when the status is unchanged, so a failure mark from an earlier attempt does
    // not outlast a helper that is on.
    if (isEnabled() && lastRegistrationFailed_) setLastRegistrationFailed(false);
}

void PrivilegedHelperPreferenceStore::setEnabled(bool on) {
    // Holds the newest wish, while `wishes_` keeps them all; comparing the two is how
    // applyWishes() spots an overtaken one.
    desiredEnabled_ = on;
    setLastRegistrationFailed(false);
    if (!on) cancelMonitor();
    wishes_.push_back(on);
    // While a wish is being applied, whatever finishes it goes on with the queue, so no new turn
    // is needed.
    if (!applying_) scheduleApply();
}

void PrivilegedHelperPreferenceStore::scheduleApply() {
    if (applyScheduled_) return;
    applyScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, because hasPendingWishes() counts it: left set, it would suppress
            // `wishesApplied` at the end of applyWishes().
            applyScheduled_ = false;
            applyWishes();
        },
        Qt::QueuedConnection);
}

void PrivilegedHelperPreferenceStore::applyWishes() {
    while (!wishes_.empty() && !applying_) {
        const bool wish = wishes_.front();
        // The check below compares values, not positions. For on, off, on queued together the
        // newest wish is on: the first entry registers, the off is skipped, and the last entry
        // registers again.
        wishes_.pop_front();
        // A newer wish has taken over; it applies in its own turn.
        if (desiredEnabled_ != wish) continue;
        if (wish) {
            registerNow();
            continue;
        }
        applying_ = true;
        // The removal's own result is ignored; the status read afterwards decides what is shown.
        manager_->unregister([self = QPointer(this)](bool) {
            if (!self) return;
            // The wish is applied once the status it left is read.
            const unsigned reading = ++self->refreshGeneration_;
            self->manager_->statusOffMain([self, reading](HelperServiceStatus status) {
                if (!self) return;
                // A refresh() made in the meantime outdates this reading, so the status is left to
                // the newer one. `applying_` is cleared regardless, or the queue would stay stuck.
                if (reading == self->refreshGeneration_) self->apply(status);
                self->applying_ = false;
                self->applyWishes();
            });
        });
    }
    // With an answer still outstanding `applying_` is set, so the signal waits for the call that
    // empties the queue.
    if (!hasPendingWishes()) emit wishesApplied();
}

void PrivilegedHelperPreferenceStore::registerNow() {
    applying_ = true;
    // A manager that answers at once is followed by the loop that asked;
    // one that answers later takes the next wish up itself.
    const auto answeredAtOnce = std::make_shared<bool>(true);
    // The flag is shared because a late callback runs after this function has returned.
    manager_->registerOffMain([self = QPointer(this), answeredAtOnce](HelperServiceStatus result) {
        if (!self) return;
        self->registered(result);
        self->applying_ = false;
        if (!*answeredAtOnce) self->applyWishes();
    });
    *answeredAtOnce = false;
}

void PrivilegedHelperPreferenceStore::registered(HelperServiceStatus result) {
    if (result == HelperServiceStatus::enabled) {
        cancelMonitor();
    } else if (result == HelperServiceStatus::requiresApproval) {
        // Unless the user turned the switch off while it registered.
        if (desiredEnabled_ == true) {
            monitorPendingApproval();
            manager_->openApprovalSettings();
        }
    } else {
        // Any other status ends the attempt as a failure, so nothing is left to poll for.
        cancelMonitor();
        setLastRegistrationFailed(true);
        logf("helper", "helper registration failed \u2014 status {}", static_cast<int>(result));
    }
    // The registration answers the status it ended in: nothing to read again.
    ++refreshGeneration_;
    // Applied last, so slots of `statusChanged` find the monitor and the failure mark already
    // settled.
    apply(result);
}

void PrivilegedHelperPreferenceStore::monitorPendingApproval() {
    cancelMonitor();
    monitoring_ = true;
    approvalPolls_ = 0;
    // Taken after cancelMonitor() has raised the number; taken before, this run would look
    // outdated at its first poll.
    const unsigned generation = monitorGeneration_;
    // Capturing plain `this` relies on the schedule dropping the work once its context, this
    // store, is gone.
    schedule_(approvalPollInterval, this, [this, generation] { pollApproval(generation); });
}

void PrivilegedHelperPreferenceStore::cancelMonitor() {
    // No timer is stopped: a poll already scheduled still fires, sees another number and returns.
    ++monitorGeneration_;
    monitoring_ = false;
}

void PrivilegedHelperPreferenceStore::pollApproval(unsigned generation) {
    if (generation != monitorGeneration_) return;
    if (desiredEnabled_ != true) {
        monitoring_ = false;
        return;
    }
    // The next poll is scheduled only from this answer, so slow readings do not pile up.
    manager_->statusOffMain([self = QPointer(this), generation](HelperServiceStatus status) {
        // Checked again because the monitor may have been cancelled while the status was being
        // read.
        if (!self || generation != self->monitorGeneration_) return;
        auto& store = *self;
        if (store.desiredEnabled_ != true) {
            store.monitoring_ = false;
            return;
        }
        store.apply(status);
        // The count rises only while approval is still pending. 600 polls spaced 500 ms apart give
        // the administrator at least 300 seconds, plus the time the readings take.
        if (store.isEnabled() || !store.needsApproval() || ++store.approvalPolls_ >= mostApprovalPolls) {
            store.monitoring_ = false;
            return;
        }
        store.schedule_(approvalPollInterval, &store, [self, generation] {
            if (self) self->pollApproval(generation);
        });
    });
}

void PrivilegedHelperPreferenceStore::refresh() {
    // Reading the status asks the service manager and the disk: never on
    // the main thread. Only the newest reading is published, whatever order
    // the answers come back in.
    const unsigned reading = ++refreshGeneration_;
    manager_->statusOffMain([self = QPointer(this), reading](HelperServiceStatus status) {
        // Two refreshes take, say, numbers 1 and 2; if the answer to 1 arrives last, it no longer
        // matches and is dropped.
        if (self && reading == self->refreshGeneration_) self->apply(status);
    });
}

void PrivilegedHelperPreferenceStore::openApprovalSettings() {
    manager_->openApprovalSettings();
}

QCoro::Task<> PrivilegedHelperPreferenceStore::turnOffForUninstall() {
    setEnabled(false);
    QPointer<PrivilegedHelperPreferenceStore> self(this);
    // Wishes made during the wait prolong it, so the queue is tested again after each signal. The
    // pointer is tested first because the store may be destroyed while this is suspended.
    while (self && self->hasPendingWishes())
        co_await nextEmission(self.data(), &PrivilegedHelperPreferenceStore::wishesApplied);
}

void PrivilegedHelperPreferenceStore::setUnresponsive(bool unresponsive) {
    isUnresponsive_ = unresponsive;
    // Emitted for each report, even one that repeats the last finding.
    emit isUnresponsiveChanged();
}

void PrivilegedHelperPreferenceStore::setLastRegistrationFailed(bool failed) {
    if (lastRegistrationFailed_ == failed) return;
    lastRegistrationFailed_ = failed;
    emit lastRegistrationFailedChanged();
}

}  // namespace vantorel
