#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Services/Store/OnboardingResults.h"
#include "Services/Store/ScanFlows.h"

namespace vantorel::Onboarding {

// The findings revealed so far, in reveal order. Rows are only ever
// appended; the list empties only when a new reveal starts.
class OnboardingFindingsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reveal controller owns its findings")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { FindingIdRole = Qt::UserRole + 1, IconRole, TitleRole, FormattedSizeRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<OnboardingScanFinding>& rows() const { return rows_; }
    void append(OnboardingScanFinding finding);
    void clear();

signals:
    void countChanged();

private:
    std::vector<OnboardingScanFinding> rows_;
};

// Reveals the first scan's findings one at a time, at a fixed pace, under a
// progress that only moves forward: every reveal closes 12 % of the way to
// 0.9, and only the end, once everything is shown and the client's scan is
// over, fills it. Findings are shown with the value they had when revealed.
class OnboardingScanRevealController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double simulatedProgress READ simulatedProgress NOTIFY simulatedProgressChanged)
    Q_PROPERTY(bool sourceScanFinished READ sourceScanFinished NOTIFY sourceScanFinishedChanged)
    Q_PROPERTY(vantorel::Onboarding::OnboardingFindingsModel* revealedItems READ revealedItemsModel CONSTANT)

public:
    static constexpr double revealPauseSeconds = 0.55;
    static constexpr double pollPauseSeconds = 0.2;

    // The findings so far, shared with whoever keeps them; null is none.
    using ItemProvider = std::function<std::shared_ptr<const std::vector<OnboardingScanFinding>>()>;

    explicit OnboardingScanRevealController(QObject* parent = nullptr);
    ~OnboardingScanRevealController() override;

    void setTimers(std::shared_ptr<FlowTimers> timers) { timers_ = std::move(timers); }

    // Stops the running reveal (its callback is never called), empties the
    // rows and starts over. The first turn runs on the next turn of the
    // timers, never inside this call.
    void startReveal(ItemProvider itemProvider, std::function<bool()> scanFinished,
                     std::function<void()> onReadyForResults);
    // No further reveal of the running run; what is shown stays.
    void cancel();
    void markSourceScanFinished();
    bool isRevealing() const { return pending_ != nullptr; }

    double simulatedProgress() const { return simulatedProgress_; }
    bool sourceScanFinished() const { return sourceScanFinished_; }
    const std::vector<OnboardingScanFinding>& revealedItems() const { return revealed_.rows(); }
    OnboardingFindingsModel* revealedItemsModel() { return &revealed_; }

    // The progress after one more reveal.
    static double progress(double from) { return from + (0.9 - from) * 0.12; }

signals:
    void simulatedProgressChanged();
    void sourceScanFinishedChanged();

private:
    void turn();
    void schedule(double seconds);
    void setSimulatedProgress(double progress);

    std::shared_ptr<FlowTimers> timers_;
    FlowTimerHandle pending_;
    ItemProvider provider_;
    std::function<bool()> scanFinished_;
    std::function<void()> onReady_;
    double simulatedProgress_ = 0;
    bool sourceScanFinished_ = false;
    std::unordered_map<std::string, OnboardingScanFinding> bufferedByID_;
    std::vector<std::string> bufferOrder_;
    std::unordered_set<std::string> revealedIDs_;
    std::size_t nextUnrevealed_ = 0;
    OnboardingFindingsModel revealed_;
};

}  // namespace vantorel::Onboarding
