#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "Models/ScanQueue.h"
#include "Platform/Clock.h"
#include "Services/Cleaning/CleaningValues.h"
#include "Services/Deletion/Report/DeletionProgress.h"

namespace vantorel {

// What the menu-bar model reads and asks of the central store. The store is
// held weakly: once it is gone `exists()` is false and every call is idle.
class MenuStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool exists() const = 0;
    virtual bool isScanningAll() const = 0;
    virtual std::optional<Date> lastScanCompletedAt() const = 0;
    virtual bool isDeleting() const = 0;
    virtual ScanQueueState scanQueue() const = 0;
    virtual bool hasSessionResults(ScanStep step) const = 0;
    virtual int64_t safeRecoverableBytes() = 0;
    virtual bool isInteractiveSafeCleanupInProgress() const = 0;
    virtual std::vector<DeletionCandidate> manualSafeCleanupCandidates(bool includingProjects) = 0;
    virtual QCoro::Task<> scanThroughQueue(ScanStep step, bool forced) = 0;
    virtual void requestScans(std::vector<ScanStep> steps) = 0;
    virtual QCoro::Task<> waitUntilSettled(ScanStep step) = 0;
    virtual QCoro::Task<ScheduledCleaningSummary> performManualSafeCleanNow(
        std::vector<DeletionCandidate> candidates, std::shared_ptr<DeletionProgressBuffer> progress) = 0;
    virtual void publishOnboardingCelebrationIfNeeded(int64_t movedToTrashBytes) = 0;

signals:
    void isScanningAllChanged();
};

// Waking from sleep and the power-saving mode.
class SystemPower : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isLowPowerModeEnabled() const = 0;

    // logind's end of sleep and power-profiles-daemon's "power-saver" on the
    // system bus; without either service, no wake and no power saving.
    static std::shared_ptr<SystemPower> live();

signals:
    void didWake();
};

}  // namespace vantorel
