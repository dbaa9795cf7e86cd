#pragma once

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "App/Shell/KestroCommands.h"
#include "Platform/Clock.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/TestHost.h"
#include "Views/Shell/ShellApplication.h"

namespace vantorel {

class AppBootstrapper;
class DiskSummaryStore;
class KestroStore;
class KestroUpdater;
class LaunchContext;
class MenuViewModel;
class StartupPreferenceStore;
class TrashStore;
class UserDefaults;
class WindowCloseQuitter;
class WindowSystem;

// The application object and its delegate: settles the first-run and
// start-up preferences before any window exists, answers launch, reopen,
// opened URLs and files and quitting, and gives the window its shared
// objects, menu commands and appearance. Main thread only.
class KestroApp : public QObject, public shell::ShellApplication {
    Q_OBJECT
    Q_PROPERTY(QObject* store READ storeObject CONSTANT)
    Q_PROPERTY(QObject* diskStore READ diskStoreObject CONSTANT)
    Q_PROPERTY(QObject* trashStore READ trashStoreObject CONSTANT)
    Q_PROPERTY(QObject* updater READ updaterObject CONSTANT)
    // The menu-bar model the tray panel shows.
    Q_PROPERTY(QObject* menuModel READ menuModelObject CONSTANT)
    // The start-up preferences and the deleted-app reviews, for the Settings
    // tab and the sidebar's watcher notice.
    Q_PROPERTY(QObject* startupPreferences READ startupPreferencesObject CONSTANT)
    Q_PROPERTY(QObject* removedAppMonitor READ removedAppMonitorObject CONSTANT)
    Q_PROPERTY(vantorel::KestroCommands* commands READ commands CONSTANT)
    Q_PROPERTY(bool showsMenuBarIcon READ showsMenuBarIcon WRITE setShowsMenuBarIcon NOTIFY showsMenuBarIconChanged)
    Q_PROPERTY(bool showsLaunchIntro READ showsLaunchIntro NOTIFY showsLaunchIntroChanged)
    Q_PROPERTY(bool isQuitQuestionPresented READ isQuitQuestionPresented NOTIFY isQuitQuestionPresentedChanged)

public:
    struct Parts {
        KestroStore* store = nullptr;
        DiskSummaryStore* diskStore = nullptr;
        TrashStore* trashStore = nullptr;
        MenuViewModel* menuModel = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        ShellServices services;
        // Built after the start-up preferences are settled.
        std::function<StartupPreferenceStore&()> startupPreferences;
        std::unique_ptr<KestroUpdater> updater;
        WindowSystem* windows = nullptr;
        WindowCloseQuitter* quitter = nullptr;
        AppBootstrapper* bootstrapper = nullptr;
        LaunchContext* launchContext = nullptr;
        std::function<void(bool hidesDockIcon)> applyDockPolicy;
        std::function<void(const QString& mode)> applyAppearance;
        std::optional<std::filesystem::path> supportDirectory;
        TestHost::Environment environment;
        std::function<Date()> now;
        // Ends the event loop once termination is settled.
        std::function<void()> exit;
        // Builds and shows a new main window when none exists to reveal.
        std::function<void()> openWindow;
    };

    explicit KestroApp(Parts parts, QObject* parent = nullptr);
    ~KestroApp() override;

    // The live application: AppEnvironment's objects, the shared services
    // and the live windows.
    static std::unique_ptr<KestroApp> live();
    // The instance the window binds to (the latest one created).
    static KestroApp* current();

    QObject* qmlObject() override { return this; }
    WindowStartup windowStartup() const override;

    bool isFreshInstall() const { return isFreshInstall_; }
    KestroCommands* commands() const { return commands_; }
    KestroUpdater& updater() const { return *parts_.updater; }
    bool showsMenuBarIcon() const;
    void setShowsMenuBarIcon(bool show);
    bool showsLaunchIntro() const { return showsLaunchIntro_; }
    bool isQuitQuestionPresented() const { return isQuitQuestionPresented_; }

    // ---- Delegate ----------------------------------------------------------
    void applicationWillFinishLaunching(const std::vector<std::string>& arguments);
    void applicationDidFinishLaunching(const std::vector<std::string>& arguments);
    // A quit request: during a cleanup the question is asked first.
    Q_INVOKABLE void requestTermination() override;
    // The user's answer to the quit question.
    Q_INVOKABLE void answerQuitQuestion(bool quitAnyway);
    void applicationWillTerminate();
    // The application was started again while running; false when the main
    // window was revealed here.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // URLs and file paths the application was opened with.
    void open(const QStringList& entries);
    // Apps handed in to uninstall (`--uninstall -- <paths>`): one answer,
    // also for none.
    void requestUninstall(const QStringList& paths);
    // A later start arrived: its entries are opened, or the window shown.
    void activate(const QStringList& entries);

    // ---- Window --------------------------------------------------------------
    // The window appeared: its appearance applies from now on.
    Q_INVOKABLE void windowAppeared();
    Q_INVOKABLE void finishLaunchIntro();
    // The user wants the window: it comes forward, and a review launch no
    // longer quits by itself.
    Q_INVOKABLE void revealWindow() override;

signals:
    // Once, as the application begins to quit, before it flushes its files.
    void willTerminate();
    void showsMenuBarIconChanged();
    void showsLaunchIntroChanged();
    void isQuitQuestionPresentedChanged();

private:
    QObject* storeObject() const;
    QObject* diskStoreObject() const;
    QObject* trashStoreObject() const;
    QObject* updaterObject() const;
    QObject* menuModelObject() const;
    QObject* startupPreferencesObject() const;
    QObject* removedAppMonitorObject() const;
    void applyAppAppearance();
    void terminate();
    // A click on one of the application's notices.
    void noticeClicked();
    void setQuitQuestionPresented(bool presented);

    Parts parts_;
    KestroCommands* commands_ = nullptr;
    bool isFreshInstall_ = false;
    bool showsLaunchIntro_ = false;
    bool isQuitQuestionPresented_ = false;
    bool windowHasAppeared_ = false;
    bool hasTerminated_ = false;
    int appearanceObserver_ = 0;
};

}  // namespace vantorel
