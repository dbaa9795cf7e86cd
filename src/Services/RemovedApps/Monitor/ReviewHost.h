#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"

namespace vantorel {

class KestroStore;

// What the removed-app monitor asks of the central store: the review it
// shows, the cleanup that follows, and the gates that keep a review
// waiting. The live host is the store itself; tests drive a fake.
class ReviewHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool hasReviewPlan() const = 0;
    virtual void showReviewPlan(std::optional<RemovedAppLeftoverPlan> plan) = 0;
    virtual bool hasCleanupSummary() const = 0;
    virtual bool isDeleting() const = 0;
    virtual bool isAnyCleanInProgress() const = 0;
    virtual bool hasFullDiskAccess() const = 0;
    virtual void refreshPermission() = 0;
    virtual bool isLookDeeperPresented() const = 0;
    virtual void presentLookDeeper() = 0;
    virtual bool isShowingReviewOrCleaning() const = 0;
    virtual bool showsError() const = 0;
    virtual QCoro::Task<std::optional<RemovedAppLeftoverPlan>> leftoverPlan(
        InstalledApp app, std::vector<InstalledApp> survivors, std::optional<std::filesystem::path> trashed) = 0;
    virtual bool takeReviewHeldForAnotherClean() = 0;
    virtual bool takeLeftoverCleanupFailure() = 0;
    virtual void forgetRemovedApp(const std::filesystem::path& bundle) = 0;

signals:
    // Each follows the store's property of that name; repeated values are
    // possible and filtered by the monitor.
    void reviewPlanChanged();
    void cleanupSummaryChanged();
    void deletingChanged();
    void fullDiskAccessChanged();
    void lookDeeperChanged();
    // Anything a gate reads may have changed.
    void changed();
};

// The store as the monitor's host.
class StoreReviewHost final : public ReviewHost {
    Q_OBJECT

public:
    explicit StoreReviewHost(KestroStore& store, QObject* parent = nullptr);

    bool hasReviewPlan() const override;
    void showReviewPlan(std::optional<RemovedAppLeftoverPlan> plan) override;
    bool hasCleanupSummary() const override;
    bool isDeleting() const override;
    bool isAnyCleanInProgress() const override;
    bool hasFullDiskAccess() const override;
    void refreshPermission() override;
    bool isLookDeeperPresented() const override;
    void presentLookDeeper() override;
    bool isShowingReviewOrCleaning() const override;
    bool showsError() const override;
    QCoro::Task<std::optional<RemovedAppLeftoverPlan>> leftoverPlan(
        InstalledApp app, std::vector<InstalledApp> survivors, std::optional<std::filesystem::path> trashed) override;
    bool takeReviewHeldForAnotherClean() override;
    bool takeLeftoverCleanupFailure() override;
    void forgetRemovedApp(const std::filesystem::path& bundle) override;

private:
    QPointer<KestroStore> store_;
};

}  // namespace vantorel
