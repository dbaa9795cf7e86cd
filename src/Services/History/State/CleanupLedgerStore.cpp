#include "Services/History/State/CleanupLedgerStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace vantorel {

CleanupLedgerStore::CleanupLedgerStore(CleanupLedger::Environment environment, QObject* parent)
    : QObject(parent),
      ledger_(std::make_shared<CleanupLedger>(std::move(environment))),
      files_(std::make_unique<QThreadPool>()) {
    // One thread: the jobs keep their order, and lines of one year file are
    // never appended by two threads at once.
    files_->setMaxThreadCount(1);
}

CleanupLedgerStore::~CleanupLedgerStore() {
    files_->waitForDone();
}

CleanupLedgerStore& CleanupLedgerStore::shared() {
    static auto* store = new CleanupLedgerStore(CleanupLedger::defaultEnvironment(), QCoreApplication::instance());
    return *store;
}

void CleanupLedgerStore::record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger,
                                CleanupSource source) {
    // Even the line is made there: naming an owner may read its bundle.
    files_->start([ledger = ledger_, report, id, trigger, source] { ledger->record(report, id, trigger, source); });
}

void CleanupLedgerStore::waitUntilWritten() const {
    files_->waitForDone();
}

void CleanupLedgerStore::setRunning(int delta) {
    runningReconciliations_ += delta;
    emit reconcilingChanged();
}

QCoro::Task<void> CleanupLedgerStore::reconcile(CleanupLedgerLegacyRecord legacy) {
    std::vector<CleanupLedgerHistorySnapshot> snapshots(legacy.history.begin(), legacy.history.end());

    const auto previous = pendingReconcile_;
    const bool waitsForPrevious = hasPendingReconcile_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    pendingReconcile_ = done->future();
    hasPendingReconcile_ = true;
    setRunning(+1);

    // From here on the store may go away while this task waits.
    QPointer<CleanupLedgerStore> self(this);
    const auto ledger = ledger_;
    // The baseline goes first, before any line a cleanup may add meanwhile.
    files_->start([ledger, legacy = std::move(legacy)] { ledger->captureBaselineIfNeeded(legacy); });
    if (waitsForPrevious) co_await previous;
    if (!self) {
        done->finish();
        co_return;
    }
    // The future is made in a statement of its own: g++ 12 destroys lambda
    // temporaries of a co_await expression twice.
    auto reading = QtConcurrent::run(self->files_.get(), [snapshots = std::move(snapshots), ledger] {
        return CleanupLedger::sessionsMissing(snapshots, ledger->environment());
    });
    auto sessions = co_await reading;
    if (self) {
        auto appending = QtConcurrent::run(self->files_.get(),
                                           [ledger, sessions = std::move(sessions)] { ledger->append(sessions); });
        co_await appending;
        if (self) self->setRunning(-1);
    }
    done->finish();
}

}  // namespace vantorel
