#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "Platform/Clock.h"
#include "Services/MenuBar/State/MenuStore.h"
#include "Services/Notifications/State/AppNotifications.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/State/AppTimers.h"

namespace vantorel {

// What the menu-bar panel shows.
struct MenuState {
    enum class Kind { checking, clear, ready, cleaning, cleaned };

    Kind kind = Kind::checking;
    // ready: the bytes to clean; cleaning: the bytes moved so far;
    // cleaned: the bytes moved.
    int64_t bytes = 0;
    // cleaning: the planned total.
    int64_t total = 0;
    // clear and ready: when the result was found.
    std::optional<Date> lastScanned;

    static MenuState checking() { return {}; }
    static MenuState clear(Date lastScanned) { return {Kind::clear, 0, 0, lastScanned}; }
    static MenuState ready(int64_t bytes, Date lastScanned) { return {Kind::ready, bytes, 0, lastScanned}; }
    static MenuState cleaning(int64_t cleaned, int64_t total) { return {Kind::cleaning, cleaned, total, {}}; }
    static MenuState cleaned(int64_t bytes) { return {Kind::cleaned, bytes, 0, {}}; }

    bool operator==(const MenuState&) const = default;
};

// The model behind the menu-bar panel: runs the caches-and-developer-tools
// scan through the store's queue, keeps its result fresh (a result older
// than an hour is refreshed quietly when the panel opens or the machine
// wakes), cleans the safe files in one step with live progress, and serves
// the clean action of the scan-result notice. It never touches files.
class MenuBarModel final : public MenuViewModel {
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(double bytes READ stateBytes NOTIFY stateChanged)
    Q_PROPERTY(double total READ stateTotal NOTIFY stateChanged)
    Q_PROPERTY(QDateTime lastScanned READ lastScannedTime NOTIFY stateChanged)
    Q_PROPERTY(double barFraction READ barFraction NOTIFY stateChanged)
    Q_PROPERTY(bool canClean READ canClean NOTIFY stateChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY stateChanged)
    Q_PROPERTY(bool animatesStateChange READ animatesStateChange NOTIFY stateChanged)
    Q_PROPERTY(bool isPanelVisible READ isPanelVisible WRITE setPanelVisible NOTIFY panelVisibleChanged)
    Q_PROPERTY(QStringList checkingPhrases READ checkingPhrases CONSTANT)

public:
    static constexpr std::chrono::seconds freshness{3600};
    static constexpr std::chrono::milliseconds scanFlagQuiet{200};
    static constexpr std::chrono::milliseconds progressPoll{120};
    static constexpr std::chrono::milliseconds cleanedHold{1800};

    struct Parts {
        // Binds the central store when the shell attaches it.
        std::function<std::shared_ptr<MenuStore>(KestroStore&)> bindStore;
        std::shared_ptr<MenuScanNotifier> notifier;
        std::shared_ptr<AppTimers> timers;
        std::shared_ptr<SystemPower> power;
        std::shared_ptr<const Clock> clock;
    };

    explicit MenuBarModel(Parts parts, QObject* parent = nullptr);

    // Once: later calls, whoever makes them, do nothing.
    void attach(KestroStore& store, bool scansAtLaunch) override;
    void attach(std::shared_ptr<MenuStore> store, bool scansAtLaunch);

    // The panel opened (became key).
    Q_INVOKABLE void menuDidOpen();
    // The panel's scan row: a fresh scan, with a result notice when the
    // panel is hidden by the time it ends.
    Q_INVOKABLE void scanNow();
    // The panel's clean row; true when a clean started.
    Q_INVOKABLE bool clean();
    void performCleanFromNotification() override;

    const MenuState& state() const { return state_; }
    bool isBusy() const;
    bool isCachesScanInFlight() const;
    bool hasSessionScan() const { return hasSessionScan_; }
    bool launchScanPending() const { return launchScanPending_; }
    bool notificationCleanAwaitsScan() const { return notificationCleanAwaitsScan_; }
    bool isBackgroundRefreshRunning() const { return backgroundRefresh_ != nullptr; }

    bool isPanelVisible() const { return panelVisible_; }
    void setPanelVisible(bool visible);

    QString stateName() const;
    double stateBytes() const { return static_cast<double>(state_.bytes); }
    double stateTotal() const { return static_cast<double>(state_.total); }
    QDateTime lastScannedTime() const;
    // The progress bar: moved ÷ total, 0 for an empty total, never above 1.
    double barFraction() const;
    bool canClean() const { return state_.kind == MenuState::Kind::ready; }
    bool canScan() const {
        return state_.kind != MenuState::Kind::cleaning && state_.kind != MenuState::Kind::checking;
    }
    bool animatesStateChange() const { return animated_; }
    static QStringList checkingPhrases();

signals:
    void stateChanged();
    void panelVisibleChanged();

private:
    // A scan, a clean or a background refresh the model started; a newer
    // one cancels it, and its end then changes nothing.
    struct Work {
        bool cancelled = false;
        AppTimerHandle timer;
        void cancel() {
            cancelled = true;
            if (timer) timer->cancel();
        }
    };

    bool hasStore() const { return store_ && store_->exists(); }
    Date now() const { return parts_.clock->now(); }
    void setState(MenuState next, bool animated);
    void runScan(bool forced, bool rescan);
    void resolveAfterScan(bool animated);
    void resolveFromCache(bool animated);
    void handleScanFlag(bool scanning);
    void scanFlagChanged();
    void startBackgroundRefresh();
    void cancelBackgroundRefresh();
    void cancelActiveWork();
    void refreshAfterWake();
    void mirrorCleaningProgress(int64_t moved);
    void pollProgress(std::shared_ptr<Work> mirror, std::shared_ptr<DeletionProgressBuffer> buffer);
    void settleOnCleanableBytes();
    int64_t cleanableBytes(std::vector<DeletionCandidate>* candidates = nullptr);
    MenuState resultState(int64_t bytes, Date lastScanned) const;

    static QCoro::Task<> scanTask(QPointer<MenuBarModel> self, std::shared_ptr<MenuStore> store,
                                  std::shared_ptr<Work> work, bool rescan);
    static QCoro::Task<> cleanTask(QPointer<MenuBarModel> self, std::shared_ptr<Work> work,
                                   std::vector<DeletionCandidate> candidates);
    static QCoro::Task<> refreshTask(QPointer<MenuBarModel> self, std::shared_ptr<MenuStore> store,
                                     std::shared_ptr<Work> work);

    Parts parts_;
    MenuState state_;
    bool animated_ = false;
    bool panelVisible_ = false;
    bool menuScanArmed_ = false;
    bool cleanFromNotification_ = false;
    bool notificationCleanAwaitsScan_ = false;
    std::shared_ptr<MenuStore> store_;
    bool hasAttached_ = false;
    std::shared_ptr<Work> activeWork_;
    std::shared_ptr<Work> backgroundRefresh_;
    bool hasSessionScan_ = false;
    bool storeScanWasInFlight_ = false;
    bool launchScanPending_ = false;
    AppTimerHandle scanFlagTimer_;
    std::optional<bool> deliveredScanFlag_;
};

}  // namespace vantorel
