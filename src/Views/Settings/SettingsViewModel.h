#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"
#include "Services/Store/KestroStore.h"

namespace vantorel {
class UserDefaults;
}

namespace vantorel::settings {

// The Settings tab: every segment, switch, enabled rule and status line of
// its cards, each written through the store that owns the preference, so
// what the tab shows is what was stored. The QML only lays these out.
//
// The start-up preferences and the deleted-app reviews belong to the
// application object; the tab reaches them as plain objects with the
// properties and methods named below, never through the shell's headers.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    // `showsMenuBarIcon`, `launchesAtLogin`, `hidesDockIcon` and their setters.
    Q_PROPERTY(QObject* startup READ startup WRITE setStartup NOTIFY startupChanged)
    // `isEnabled` and `setEnabled(bool)`.
    Q_PROPERTY(QObject* removedApps READ removedApps WRITE setRemovedApps NOTIFY removedAppsChanged)

    // ---- Cleaning ----
    Q_PROPERTY(QVariantList sizeChoices READ sizeChoices CONSTANT)
    Q_PROPERTY(int largeFileSize READ largeFileSize NOTIFY preferencesChanged)

    // ---- Full Disk Access ----
    Q_PROPERTY(bool hasFullDiskAccess READ hasFullDiskAccess NOTIFY accessChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY accessChanged)
    Q_PROPERTY(QString accessStatus READ accessStatus NOTIFY accessChanged)
    Q_PROPERTY(QString accessStatusColor READ accessStatusColor NOTIFY accessChanged)
    Q_PROPERTY(QString accessHint READ accessHint NOTIFY accessChanged)
    Q_PROPERTY(QString checkTitle READ checkTitle NOTIFY accessChanged)
    Q_PROPERTY(bool canOpenAccessSettings READ canOpenAccessSettings CONSTANT)

    // ---- Scheduled cleaning ----
    Q_PROPERTY(QVariantList frequencyChoices READ frequencyChoices CONSTANT)
    Q_PROPERTY(QVariantList unitChoices READ unitChoices CONSTANT)
    Q_PROPERTY(bool scheduleEnabled READ scheduleEnabled NOTIFY scheduleChanged)
    Q_PROPERTY(QString frequency READ frequency NOTIFY scheduleChanged)
    Q_PROPERTY(bool showsCustomInterval READ showsCustomInterval NOTIFY scheduleChanged)
    Q_PROPERTY(int customAmount READ customAmount NOTIFY scheduleChanged)
    Q_PROPERTY(QString customUnit READ customUnit NOTIFY scheduleChanged)
    Q_PROPERTY(int minimumAmount READ minimumAmount CONSTANT)
    Q_PROPERTY(int maximumAmount READ maximumAmount CONSTANT)

    // ---- Appearance ----
    Q_PROPERTY(QVariantList appearanceChoices READ appearanceChoices CONSTANT)
    Q_PROPERTY(QString appearance READ appearance NOTIFY preferencesChanged)

    // ---- Start-up ----
    Q_PROPERTY(bool showsTrayIcon READ showsTrayIcon NOTIFY startupStateChanged)
    Q_PROPERTY(bool opensAtLogin READ opensAtLogin NOTIFY startupStateChanged)
    Q_PROPERTY(bool hidesTaskBarEntry READ hidesTaskBarEntry NOTIFY startupStateChanged)
    Q_PROPERTY(bool trayOptionsEnabled READ trayOptionsEnabled NOTIFY startupStateChanged)

    // ---- Background helpers ----
    Q_PROPERTY(bool helperOn READ helperOn NOTIFY helperChanged)
    Q_PROPERTY(QString helperStatus READ helperStatus NOTIFY helperChanged)
    Q_PROPERTY(bool helperNeedsApproval READ helperNeedsApproval NOTIFY helperChanged)
    Q_PROPERTY(bool offersDeletedAppReviews READ offersDeletedAppReviews NOTIFY removedAppsStateChanged)
    Q_PROPERTY(bool deletedAppReviewsAvailable READ deletedAppReviewsAvailable NOTIFY removedAppsChanged)

    // ---- Developer ----
    Q_PROPERTY(QVariantList stalenessChoices READ stalenessChoices CONSTANT)
    Q_PROPERTY(int stalenessDays READ stalenessDays NOTIFY preferencesChanged)

public:
    // The stores the tab writes through; the application's by default.
    struct Services {
        std::shared_ptr<UserDefaults> defaults;
        ScheduledCleaningPreferenceStore* schedule = nullptr;
        PrivilegedHelperPreferenceStore* helper = nullptr;
        // Opens the system's Full Disk Access settings; none where there is
        // nothing to open, and then the tab offers no such button.
        std::function<void()> openFullDiskAccessSettings;

        static Services live();
    };

    explicit SettingsViewModel(QObject* parent = nullptr);
    SettingsViewModel(Services services, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QObject* startup() const { return startup_; }
    void setStartup(QObject* startup);
    QObject* removedApps() const { return removedApps_; }
    void setRemovedApps(QObject* removedApps);

    // Each choice is a map with "title" and "value".
    static QVariantList sizeChoices();
    static QVariantList frequencyChoices();
    static QVariantList unitChoices();
    static QVariantList appearanceChoices();
    static QVariantList stalenessChoices();

    // The stored megabytes: 100 when nothing is stored, 0 for a stored
    // value that is no number; a number of no segment selects none.
    int largeFileSize() const;
    Q_INVOKABLE void chooseLargeFileSize(int megabytes);

    bool hasFullDiskAccess() const { return store_ && store_->hasFullDiskAccess(); }
    bool isChecking() const { return isChecking_; }
    QString accessStatus() const;
    QString accessStatusColor() const;
    QString accessHint() const;
    QString checkTitle() const;
    bool canOpenAccessSettings() const { return bool(services_.openFullDiskAccessSettings); }
    // Starts one probe unless one of this view's is still running; its
    // answer reaches the store even when the view is gone by then.
    Q_INVOKABLE void checkAccess();
    Q_INVOKABLE void openFullDiskAccessSettings();

    bool scheduleEnabled() const;
    QString frequency() const;
    bool showsCustomInterval() const;
    int customAmount() const;
    QString customUnit() const;
    static int minimumAmount() { return ScheduledCleaningPreferenceStore::minimumAmount; }
    static int maximumAmount() { return ScheduledCleaningPreferenceStore::maximumAmount; }
    Q_INVOKABLE void setScheduleEnabled(bool enabled);
    Q_INVOKABLE void chooseFrequency(const QString& raw);
    Q_INVOKABLE void setCustomAmount(int amount);
    Q_INVOKABLE void chooseCustomUnit(const QString& raw);

    // The mode the window shows: "dark" until one is stored.
    QString appearance() const;
    Q_INVOKABLE void chooseAppearance(const QString& raw);

    bool showsTrayIcon() const;
    bool opensAtLogin() const;
    bool hidesTaskBarEntry() const;
    // Opening at login and hiding the task-bar entry need the tray icon,
    // or nothing would bring the window back.
    bool trayOptionsEnabled() const { return showsTrayIcon(); }
    Q_INVOKABLE void setShowsTrayIcon(bool show);
    Q_INVOKABLE void setOpensAtLogin(bool open);
    Q_INVOKABLE void setHidesTaskBarEntry(bool hide);

    bool helperOn() const;
    QString helperStatus() const;
    bool helperNeedsApproval() const;
    Q_INVOKABLE void setHelperOn(bool on);
    Q_INVOKABLE void approveHelper();

    bool offersDeletedAppReviews() const;
    bool deletedAppReviewsAvailable() const { return removedApps_ != nullptr; }
    Q_INVOKABLE void setOffersDeletedAppReviews(bool offer);

    int stalenessDays() const;
    Q_INVOKABLE void chooseStaleness(int days);

    // The check's end, from the task that ran it.
    void finishCheck();

signals:
    void storeChanged();
    void startupChanged();
    void removedAppsChanged();
    void preferencesChanged();
    void accessChanged();
    void scheduleChanged();
    void startupStateChanged();
    void helperChanged();
    void removedAppsStateChanged();

private:
    std::shared_ptr<UserDefaults> defaults() const;
    void observeDefaults();
    void connectServices();

    Services services_;
    QPointer<KestroStore> store_;
    QPointer<QObject> startup_;
    QPointer<QObject> removedApps_;
    QMetaObject::Connection storeConnection_;
    std::shared_ptr<UserDefaults> observedDefaults_;
    int defaultsObserver_ = 0;
    bool isChecking_ = false;
};

}  // namespace vantorel::settings
