#pragma once

#include <QFuture>
#include <QObject>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "Services/History/CleanupLedger.h"

namespace vantorel {

// The owner of the yearly cleanup ledger on the main thread: cleanups are
// appended as they finish, and at start-up the history is reconciled into
// it. A reconciliation reads the year files on a pool thread and appends
// back on the main thread; each one waits for the one before, so they never
// overlap.
class CleanupLedgerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reconciling READ isReconciling NOTIFY reconcilingChanged)

public:
    explicit CleanupLedgerStore(CleanupLedger::Environment environment, QObject* parent = nullptr);

    // The ledger of the support folder, created on first use.
    static CleanupLedgerStore& shared();

    const CleanupLedger& ledger() const { return ledger_; }
    bool isReconciling() const { return runningReconciliations_ > 0; }

    std::optional<CleanupLedgerSession> session(const DeletionReport& report, const std::string& id,
                                                CleanupTrigger trigger, CleanupSource source) const {
        return ledger_.session(report, id, trigger, source);
    }
    // Appends the cleanup's line; a cleanup that removed nothing leaves none.
    void record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger, CleanupSource source);

    // Writes the baseline of a new ledger at once, then imports the history
    // entries that the year files lack. Callers may drop the task.
    QCoro::Task<void> reconcile(CleanupLedgerLegacyRecord legacy);

signals:
    void reconcilingChanged();

private:
    void setRunning(int delta);

    CleanupLedger ledger_;
    QFuture<void> pendingReconcile_;
    bool hasPendingReconcile_ = false;
    int runningReconciliations_ = 0;
};

}  // namespace vantorel
