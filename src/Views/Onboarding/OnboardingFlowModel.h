#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/Store/KestroStore.h"
#include "Services/Store/OnboardingResults.h"
#include "Services/Store/ScanFlows.h"
#include "Views/Celebration/CelebrationController.h"
#include "Views/Onboarding/OnboardingHandOver.h"
#include "Views/Onboarding/OnboardingScanReveal.h"

namespace vantorel::Onboarding {

// A new user's first run: welcome, the first scan with its paced reveal, the
// results with their one-click safe cleanup, and the invitation to look
// deeper, then the exit to home through the window's hand-over. It keeps in
// the user defaults just enough to come back to look deeper after a
// relaunch, and to end the user's next cleanup with the onboarding
// celebration after the review exit. The QML only lays this out.
class OnboardingFlowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(QObject* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::Onboarding::OnboardingHandOver* handOver READ handOver WRITE setHandOver NOTIFY storeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString step READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString lookDeeperExit READ lookDeeperExitName NOTIFY stepChanged)
    Q_PROPERTY(bool didCleanBeforeLookDeeper READ didCleanBeforeLookDeeper NOTIFY stepChanged)
    Q_PROPERTY(vantorel::Onboarding::OnboardingScanRevealController* reveal READ reveal CONSTANT)
    Q_PROPERTY(double combinedProgress READ combinedProgress NOTIFY progressChanged)
    Q_PROPERTY(QString itemsFoundLabel READ itemsFoundLabel NOTIFY progressChanged)
    Q_PROPERTY(bool isResultsCleaning READ isResultsCleaning NOTIFY cleaningChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY resultsChanged)
    Q_PROPERTY(QString resultsTotalText READ resultsTotalText NOTIFY resultsChanged)
    Q_PROPERTY(QString resultsTotalAccessibleName READ resultsTotalAccessibleName NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList resultsComparisonItems READ resultsComparisonItems NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList resultsCategories READ resultsCategories NOTIFY resultsChanged)
    Q_PROPERTY(vantorel::CelebrationController* celebration READ celebration NOTIFY celebrationChanged)

public:
    enum class Step { welcome, firstScan, results, lookDeeper };
    enum class LookDeeperExit { home, review };

    static constexpr double minimumScanSeconds = 2.0;
    static constexpr double exitSeconds = 0.45;
    static constexpr std::size_t findingsPerPoll = 12;

    using ScanAll = std::function<QCoro::Task<>()>;
    // Begins the interactive safe cleanup of pinned candidates without a live
    // session; none when refused.
    using SafeCleanup = std::function<std::optional<QCoro::Task<ScheduledCleaningSummary>>(
        KestroStore::Candidates candidates, bool reduceMotion)>;
    using ControllerFactory = std::function<CelebrationController*(std::shared_ptr<DeletionSession>,
                                                                   const QString& doneTitle, QObject* parent)>;

    explicit OnboardingFlowModel(QObject* parent = nullptr);
    ~OnboardingFlowModel() override;

    // ---- Collaborators ----
    KestroStore* store() const { return store_; }
    // Restores a look-deeper step pending from an earlier run.
    void setStore(KestroStore* store);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    QObject* diskStore() const { return diskStore_; }
    void setDiskStore(QObject* store);
    OnboardingHandOver* handOver() const { return handOver_; }
    void setHandOver(OnboardingHandOver* handOver);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    // Tests move time by hand and give their own scan, cleanup and overlay.
    void setTimers(std::shared_ptr<FlowTimers> timers);
    void setScanAll(ScanAll scan) { scanAll_ = std::move(scan); }
    void setSafeCleanup(SafeCleanup cleanup) { safeCleanup_ = std::move(cleanup); }
    void setControllerFactory(ControllerFactory factory) { controllerFactory_ = std::move(factory); }

    // ---- State ----
    Step step() const { return step_; }
    QString stepName() const;
    LookDeeperExit lookDeeperExit() const { return lookDeeperExit_; }
    QString lookDeeperExitName() const;
    bool didCleanBeforeLookDeeper() const { return didCleanBeforeLookDeeper_; }
    OnboardingScanRevealController* reveal() { return &reveal_; }
    bool isResultsCleaning() const { return isResultsCleaning_; }
    const std::optional<OnboardingResultsSnapshot>& resultsSnapshot() const { return resultsSnapshot_; }
    bool hasCompletedFirstScan() const { return firstScanCompleted_; }

    // ---- First scan ----
    // The bar: the store's busy state with the simulated reveal progress.
    static double combinedProgress(double simulatedProgress, bool busy);
    double combinedProgress() const;
    QString itemsFoundLabel() const;

    // ---- Results ----
    // The frozen figures while a cleanup runs, else the store's current ones.
    OnboardingResultsSnapshot shownSnapshot() const;
    QString primaryTitle() const;
    QString resultsTotalText() const;
    QString resultsTotalAccessibleName() const;
    // Maps with "id", "symbol" and "displayLabel"; empty below the threshold.
    QVariantList resultsComparisonItems() const;
    // Maps with "kind", "symbol", "title" and "size", largest first.
    QVariantList resultsCategories() const;
    CelebrationController* celebration() const { return celebration_; }

    // ---- Actions ----
    Q_INVOKABLE void getStarted();
    Q_INVOKABLE void firstScanAppeared();
    Q_INVOKABLE void firstScanDisappeared();
    Q_INVOKABLE void startResultsCleanup();
    Q_INVOKABLE void exitToReviewPath();
    Q_INVOKABLE void exitAfterLookDeeper();
    Q_INVOKABLE void completeResultsCleanupCelebration();

signals:
    void storeChanged();
    void reduceMotionChanged();
    void stepChanged();
    void progressChanged();
    void cleaningChanged();
    void resultsChanged();
    void celebrationChanged();

private:
    void advance(Step step);
    void rememberLookDeeperForRelaunch();
    void clearCleanupPresentationState();
    void beginExitToHome();
    void completeExitToHome();
    void finishOnboardingScan();
    bool isStoreBusy() const;
    QCoro::Task<> runFirstScan();
    QCoro::Task<> runResultsCleanup(QCoro::Task<ScheduledCleaningSummary> cleanup);
    void followSession();
    void setIsResultsCleaning(bool cleaning);

    QPointer<KestroStore> store_;
    QPointer<QObject> diskStore_;
    QPointer<OnboardingHandOver> handOver_;
    std::vector<QMetaObject::Connection> connections_;
    std::shared_ptr<FlowTimers> timers_;
    ScanAll scanAll_;
    SafeCleanup safeCleanup_;
    ControllerFactory controllerFactory_;
    bool reduceMotion_ = false;

    Step step_ = Step::welcome;
    LookDeeperExit lookDeeperExit_ = LookDeeperExit::home;
    bool didCleanBeforeLookDeeper_ = false;
    OnboardingScanRevealController reveal_;
    std::optional<OnboardingResultsSnapshot> resultsSnapshot_;
    bool isResultsCleaning_ = false;

    bool scanStarted_ = false;
    double scanBeganAt_ = 0;
    bool firstScanCompleted_ = false;
    FlowTimerHandle pendingCompletion_;
    FlowTimerHandle pendingExit_;

    std::shared_ptr<DeletionSession> followedSession_;
    QPointer<CelebrationController> celebration_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantorel::Onboarding
