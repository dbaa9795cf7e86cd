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
    : QObject(parent), ledger_(std::move(environment)) {}

CleanupLedgerStore& CleanupLedgerStore::shared() {
    static auto* store = new CleanupLedgerStore(CleanupLedger::defaultEnvironment(), QCoreApplication::instance());
    return *store;
}

void CleanupLedgerStore::record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger,
                                CleanupSource source) {
    ledger_.record(report, id, trigger, source);
}

void CleanupLedgerStore::setRunning(int delta) {
    runningReconciliations_ += delta;
    emit reconcilingChanged();
}

QCoro::Task<void> CleanupLedgerStore::reconcile(CleanupLedgerLegacyRecord legacy) {
    ledger_.captureBaselineIfNeeded(legacy);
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
    const auto environment = ledger_.environment();
    if (waitsForPrevious) co_await previous;
    // The future is made in a statement of its own: g++ 12 destroys lambda
    // temporaries of a co_await expression twice.
    auto reading = QtConcurrent::run(QThreadPool::globalInstance(), [snapshots = std::move(snapshots), environment] {
        return CleanupLedger::sessionsMissing(snapshots, environment);
    });
    auto sessions = co_await reading;
    if (self) {
        self->ledger_.append(sessions);
        self->setRunning(-1);
    }
    done->finish();
}

}  // namespace vantorel
