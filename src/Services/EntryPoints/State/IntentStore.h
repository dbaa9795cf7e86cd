#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "Models/ScanQueue.h"
#include "Platform/Clock.h"
#include "Services/Cleaning/CleaningValues.h"

namespace vantorel {

// What requests from outside the window read and ask of the central store.
// The store is held weakly: once it is gone `exists()` is false, every read
// is idle and every wait ends at once.
class IntentStore : public QObject {
    Q_OBJECT

public:
    // The tabs these requests open; every other tab reads as `other`.
    enum class Tab { overview, uninstaller, other };

    using QObject::QObject;

    virtual bool exists() const = 0;

    // ---- Navigation and the uninstaller ----------------------------------
    virtual Tab selectedTab() const = 0;
    // Through the store's setter, so its own reaction to a tab change runs.
    virtual void setSelectedTab(Tab tab) = 0;
    virtual void showInstalledAppsSection() = 0;
    virtual std::set<std::string> selectedAppIDs() const = 0;
    virtual void setSelectedAppIDs(std::set<std::string> ids) = 0;
    virtual void setUninstallerFocus(const std::string& appID, const std::string& name) = 0;
    virtual bool hasUninstallPlan() const = 0;
    virtual bool hasFullDiskAccess() const = 0;
    virtual void refreshPermission() = 0;
    // Whether the uninstaller's app list holds an app with this identifier.
    virtual bool listsApp(const std::string& appID) const = 0;
    virtual QCoro::Task<> requestUninstallSelectedApps() = 0;

    // ---- Scans and cleaning -------------------------------------------------
    virtual bool isDeleting() const = 0;
    virtual bool isInteractiveSafeCleanupInProgress() const = 0;
    virtual bool isScanningAll() const = 0;
    virtual bool isScanningProjects() const = 0;
    virtual bool isScanningInstalledApps() const = 0;
    virtual ScanQueueState scanQueue() const = 0;
    virtual std::optional<Date> lastScanCompletedAt() const = 0;
    virtual bool hasSessionResults(ScanStep step) const = 0;
    virtual int64_t safeRecoverableBytes() = 0;
    virtual void requestScanIfNeeded(std::vector<ScanStep> steps) = 0;
    virtual void requestScan(std::vector<ScanStep> steps) = 0;
    virtual void scanEverything() = 0;
    virtual QCoro::Task<> scanThroughQueue(ScanStep step, bool forced) = 0;
    virtual QCoro::Task<> waitUntilSettled(ScanStep step) = 0;
    // The overview's safe clean; none when it could not start.
    virtual std::optional<QCoro::Task<ScheduledCleaningSummary>> cleanSafeItemsFromOverview(bool reduceMotion) = 0;

signals:
    // Any of the values the requests wait on changed: the scan flags, the
    // scan queue, the installed apps. Also sent once when the store goes.
    void changed();
};

}  // namespace vantorel
