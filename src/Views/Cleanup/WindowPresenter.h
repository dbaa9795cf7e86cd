#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeletionSheetModel.h"
#include "Views/LargeFiles/DuplicateCleanupSheetModel.h"
#include "Views/LargeFiles/LargeFileDeletionSheetModel.h"
#include "Views/LargeFiles/RemoveDownloadSheetsModel.h"
#include "Services/Cleaning/CleanupReceipt.h"
#include "Services/Cleaning/CompletionOverlays.h"
#include "Views/Celebration/CelebrationController.h"

namespace vantorel {
class KestroStore;
}
namespace vantorel::window {
class ContentViewModel;
}

namespace vantorel::Cleanup {

// Every modal presentation of the main window and the overlays laid over
// it. Each sheet and alert is driven by one value of the store (the memory
// tools by the content's flag, the receipt by this presenter's own state);
// only the first one due, in the fixed order below, is presented, so two
// never show at once.
// The presenter decides nothing about the cleanup: its buttons call the
// store's operations, and what shows next follows from the store's state.
//
// Main thread only.
class WindowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The central store (a KestroStore; the window hands it over untyped).
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    // The disk summary store: anything with `refresh(bool animated)`.
    Q_PROPERTY(QObject* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    // False while the window's content waits behind onboarding.
    Q_PROPERTY(bool isLifecycleActive READ isLifecycleActive WRITE setIsLifecycleActive NOTIFY presentationChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY presentationChanged)
    // The window's content: its `showsRAMTools` opens the memory sheet, and
    // closing the sheet clears it.
    Q_PROPERTY(QObject* contentModel READ contentModelObject WRITE setContentModelObject NOTIFY storeChanged)

    // ---- Sheets and alerts ----
    Q_PROPERTY(QString activeSheet READ activeSheet NOTIFY presentationChanged)
    Q_PROPERTY(QString activeSheetTitle READ activeSheetTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString activeAlert READ activeAlert NOTIFY presentationChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY presentationChanged)
    Q_PROPERTY(QString alertCancelTitle READ alertCancelTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString alertConfirmTitle READ alertConfirmTitle NOTIFY presentationChanged)
    Q_PROPERTY(vantorel::Cleanup::DeletionSheetModel* deletionSheet READ deletionSheet CONSTANT)
    Q_PROPERTY(
        vantorel::LargeFiles::LargeFileDeletionSheetModel* largeFileDeletionSheet READ largeFileDeletionSheet CONSTANT)
    Q_PROPERTY(
        vantorel::LargeFiles::DuplicateCleanupSheetModel* duplicateCleanupSheet READ duplicateCleanupSheet CONSTANT)
    Q_PROPERTY(vantorel::LargeFiles::RemoveDownloadSheetsModel* removeDownloadSheets READ removeDownloadSheets CONSTANT)

    // ---- Receipt ----
    Q_PROPERTY(QString receiptID READ receiptID NOTIFY presentationChanged)
    Q_PROPERTY(QString receiptHeading READ receiptHeading CONSTANT)
    Q_PROPERTY(QStringList receiptLines READ receiptLines NOTIFY presentationChanged)
    // Per line: "movedBytes", "movedCount", "removed", "failed", "skipped".
    Q_PROPERTY(QStringList receiptLineKinds READ receiptLineKinds NOTIFY presentationChanged)

    // ---- Overlays ----
    Q_PROPERTY(bool showsRemovalBadge READ showsRemovalBadge NOTIFY overlaysChanged)
    Q_PROPERTY(QString removalBadgeTitle READ removalBadgeTitle CONSTANT)
    Q_PROPERTY(
        vantorel::CelebrationController* safeCleanupCelebration READ safeCleanupCelebration NOTIFY overlaysChanged)
    Q_PROPERTY(vantorel::CelebrationController* cleanupSummary READ cleanupSummary NOTIFY overlaysChanged)
    Q_PROPERTY(bool showsOnboardingCelebration READ showsOnboardingCelebration NOTIFY overlaysChanged)
    Q_PROPERTY(double onboardingCelebrationBytes READ onboardingCelebrationBytesForViews NOTIFY overlaysChanged)
    Q_PROPERTY(int sessionChangeMilliseconds READ sessionChangeMilliseconds NOTIFY presentationChanged)

public:
    // How the celebration controllers are made; tests give a manual timeline.
    using ControllerFactory = std::function<CelebrationController*(std::shared_ptr<DeletionSession>, QObject* parent)>;
    // Runs an action after a delay on the main thread; tests run it by hand.
    using Scheduler = std::function<void(int milliseconds, QObject* context, std::function<void()>)>;

    explicit WindowPresenter(QObject* parent = nullptr);
    ~WindowPresenter() override;

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    QObject* diskStore() const { return diskStore_; }
    void setDiskStore(QObject* diskStore);
    bool isLifecycleActive() const { return isLifecycleActive_; }
    void setIsLifecycleActive(bool active);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    window::ContentViewModel* contentModel() const;
    void setContentModel(window::ContentViewModel* model);
    QObject* contentModelObject() const;
    void setContentModelObject(QObject* model);
    void setControllerFactory(ControllerFactory factory) { controllerFactory_ = std::move(factory); }
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    QString activeSheet() const;
    QString activeSheetTitle() const;
    QString activeAlert() const;
    QString alertTitle() const;
    QString alertMessage() const;
    QString alertCancelTitle() const;
    QString alertConfirmTitle() const;
    DeletionSheetModel* deletionSheet() { return &deletionSheet_; }
    LargeFiles::LargeFileDeletionSheetModel* largeFileDeletionSheet() { return &largeFileDeletionSheet_; }
    LargeFiles::DuplicateCleanupSheetModel* duplicateCleanupSheet() { return &duplicateCleanupSheet_; }
    LargeFiles::RemoveDownloadSheetsModel* removeDownloadSheets() { return &removeDownloadSheets_; }

    const std::optional<CleanupReceipt>& receipt() const { return receipt_; }
    QString receiptID() const;
    QString receiptHeading() const;
    QStringList receiptLines() const;
    QStringList receiptLineKinds() const;

    CompletionOverlays::Inputs overlayInputs() const;
    bool showsRemovalBadge() const;
    QString removalBadgeTitle() const;
    CelebrationController* safeCleanupCelebration() const;
    CelebrationController* cleanupSummary() const;
    bool showsOnboardingCelebration() const;
    qint64 onboardingCelebrationBytes() const;
    // Sizes reach the views as doubles, exact up to 2^53 bytes.
    double onboardingCelebrationBytesForViews() const { return static_cast<double>(onboardingCelebrationBytes()); }
    int sessionChangeMilliseconds() const;

    // ---- Buttons ----
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void cancelDeletion();
    Q_INVOKABLE void confirmLargeFileDeletion();
    Q_INVOKABLE void cancelLargeFileDeletion();
    // The alert's destructive (or, for the error, only) button and its cancel.
    Q_INVOKABLE void confirmAlert();
    Q_INVOKABLE void cancelAlert();
    // The one button of a sheet whose screen lives elsewhere: closes it
    // through the store.
    Q_INVOKABLE void dismissActiveSheet();
    Q_INVOKABLE void finishReceipt();
    Q_INVOKABLE void completeDeletionSummary();
    Q_INVOKABLE void completeInteractiveSafeCleanupCelebration();
    Q_INVOKABLE void completeOnboardingCelebration();

signals:
    void storeChanged();
    void presentationChanged();
    void overlaysChanged();

private:
    void connectStore();
    void refreshPresentation();
    void refreshOverlays();
    void lastDeletionReportChanged();
    void completeSession(void (KestroStore::*dismiss)());
    void refreshDisk(bool animated);
    CelebrationController* makeController(const std::shared_ptr<DeletionSession>& session);

    QPointer<KestroStore> store_;
    QPointer<QObject> diskStore_;
    std::vector<QMetaObject::Connection> connections_;
    bool isLifecycleActive_ = true;
    bool reduceMotion_ = false;
    QPointer<window::ContentViewModel> contentModel_;
    QMetaObject::Connection contentConnection_;
    bool showsRAMTools_ = false;  // as last presented
    QString shownSheet_;
    DeletionSheetModel deletionSheet_;
    LargeFiles::LargeFileDeletionSheetModel largeFileDeletionSheet_;
    LargeFiles::DuplicateCleanupSheetModel duplicateCleanupSheet_;
    LargeFiles::RemoveDownloadSheetsModel removeDownloadSheets_;
    std::optional<CleanupReceipt> receipt_;
    std::optional<std::string> lastReportID_;
    std::shared_ptr<DeletionSession> safeCleanupSession_;
    std::shared_ptr<DeletionSession> summarySession_;
    QPointer<CelebrationController> safeCleanupController_;
    QPointer<CelebrationController> summaryController_;
    ControllerFactory controllerFactory_;
    Scheduler scheduler_;
};

}  // namespace vantorel::Cleanup
