#pragma once

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "Services/History/CleanupLedger.h"

class QThreadPool;

namespace vantorel {

// The owner of the yearly cleanup ledger on the main thread: cleanups are
// appended as they finish, and at start-up the history is reconciled into
// it. The ledger's files are touched only on a thread of its own, one job
// after another in call order, so the main thread never waits for the disk
// and a reconciliation reads every line recorded before it. Each
// reconciliation waits for the one before, so they never overlap.
class CleanupLedgerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reconciling READ isReconciling NOTIFY reconcilingChanged)

public:
    explicit CleanupLedgerStore(CleanupLedger::Environment environment, QObject* parent = nullptr);
    // Finishes what was handed to the ledger's thread before it goes.
    ~CleanupLedgerStore() override;

    // The ledger of the support folder, created on first use.
    static CleanupLedgerStore& shared();

    const CleanupLedger& ledger() const { return *ledger_; }
    bool isReconciling() const { return runningReconciliations_ > 0; }

    std::optional<CleanupLedgerSession> session(const DeletionReport& report, const std::string& id,
                                                CleanupTrigger trigger, CleanupSource source) const {
        return ledger_->session(report, id, trigger, source);
    }
    // Appends the cleanup's line on the ledger's thread; a cleanup that
    // removed nothing leaves none.
    void record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger, CleanupSource source);
    // Returns once everything handed to the ledger's thread is on disk.
    void waitUntilWritten() const;

    // Writes the baseline of a new ledger at once, then imports the history
    // entries that the year files lack. Callers may drop the task.
    QCoro::Task<void> reconcile(CleanupLedgerLegacyRecord legacy);

signals:
    void reconcilingChanged();

private:
    void setRunning(int delta);

    std::shared_ptr<CleanupLedger> ledger_;
    std::unique_ptr<QThreadPool> files_;
    QFuture<void> pendingReconcile_;
    bool hasPendingReconcile_ = false;
    int runningReconciliations_ = 0;
};

}  // namespace vantorel
