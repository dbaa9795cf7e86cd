/*
 * Carries the application from its start-up settings through launch, reopening and opened entries
 * to quitting, working on the objects handed over in Parts. The constructor settles the persisted
 * settings first and then attaches notices, commands and observers. Launch applies an appearance,
 * runs the bootstrap and decides whether the first window is held back. Quit requests pass through
 * requestTermination(), which asks first while a cleanup runs; the closing work itself is done
 * once.
 */
#include "App/Shell/KestroApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include "App/Launch/AppearanceMode.h"
#include "App/Launch/FirstRunGate.h"
#include "App/Launch/LaunchContext.h"
#include "App/Launch/StartupPreferences.h"
#include "App/Shell/AppBootstrapper.h"
#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/KestroCommands.h"
#include "App/Shell/RemovedAppMonitorWiring.h"
#include "App/Shell/KestroUpdater.h"
#include "App/Shell/StartupPreferenceStore.h"
#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"
#include "Services/Scan/LargeFileFilter.h"
#include "Services/Store/AppEnvironment.h"
#include "Services/Store/KestroStore.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Theme/Appearance.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

KestroApp* currentApp = nullptr;

// A URL names its scheme before the first colon; a path never does.
bool looksLikeURL(const QString& entry) {
    const int colon = entry.indexOf(QLatin1Char(':'));
    if (colon <= 0 || entry.startsWith(QLatin1Char('/'))) return false;
    for (int index = 0; index < colon; ++index) {
        const QChar c = entry[index];
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return entry[0].isLetter();
}

// The registrar and the date travel in the coroutine's own frame.
QCoro::Task<> sweepIfPastDue(std::shared_ptr<ScheduledCleaningRegistrar> registrar, Date referenceDate) {
    // Without a registrar the task finishes with nothing done.
    if (registrar) co_await registrar->runGracefulActivationSweepIfPastDue(referenceDate);
}

}  // namespace

KestroApp::KestroApp(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    UserDefaults& defaults = *parts_.defaults;
    // The gate comes before the other settings steps because its verdict is an input to
    // resolvePersistedModes().
    isFreshInstall_ =
        FirstRunGate::resolve(defaults, parts_.supportDirectory, FirstRunGate::currentAppVersion(), parts_.now())
            .isFreshInstall;
    StartupPreferences::resolvePersistedModes(isFreshInstall_, defaults);
    LargeFileFilterDefaults::registerDefaults(defaults);
    // After the gate, which still counts the legacy key as earlier use.
    if (!TestHost::isActive(parts_.environment)) LargeFileFilterDefaults::removeLegacyCategory(defaults);
    parts_.services.notifications->installPresentationDelegate();
    parts_.services.notifications->setNoticeClickAction([this] { noticeClicked(); });
    // Reads a persisted mode, so it has to stay below the step that resolves those modes.
    parts_.applyDockPolicy(StartupPreferences::persistedHidesDockIcon(defaults));

    showsLaunchIntro_ = !TestHost::isActive(parts_.environment);
    commands_ = new KestroCommands(
        *parts_.store, parts_.defaults,
        {.revealWindow = [this] { revealWindow(); }, .quit = [this] { requestTermination(); }}, this);
    // This call may be the one that builds the preference store, so it too must come after the
    // modes are resolved. Passing the signal on lets a change made directly in the store reach the
    // window's binding.
    connect(&parts_.startupPreferences(), &StartupPreferenceStore::showsMenuBarIconChanged, this,
            &KestroApp::showsMenuBarIconChanged);
    // A Trash folder made by this cleanup is not watched yet; measuring at
    // once keeps the Trash figures from saying "empty" after a cleanup.
    if (parts_.store && parts_.trashStore)
        connect(parts_.store, &KestroStore::cleanupRecorded, parts_.trashStore,
                [trash = parts_.trashStore] { trash->requestRefresh(QStringLiteral("cleanup")); });

    // The observer and the call it passes on can both run after this object is gone, so each
    // checks the guarded pointer rather than capturing this. A change reported on the object's own
    // thread is applied directly; one from another thread is queued to the object's thread.
    QPointer<KestroApp> self(this);
    appearanceObserver_ = parts_.defaults->addObserver([self](const std::string& key) {
        if (key != AppearanceModes::key || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                // Until the window has appeared, the mode set at launch stays in force. Nothing is
                // lost by skipping the change, as windowAppeared() reads the stored mode itself.
                if (self && self->windowHasAppeared_) self->applyAppAppearance();
            },
            Qt::AutoConnection);
    });
    currentApp = this;
    shell::ShellApplication::setCurrent(this);
}

KestroApp::~KestroApp() {
    // The click action captures this object, and the notification service is shared and may
    // outlive it; without the reset a later click would call into a destroyed object.
    parts_.services.notifications->setNoticeClickAction({});
    parts_.defaults->removeObserver(appearanceObserver_);
    // Cleared only if it still points here: when a newer instance has taken over, destroying the
    // older one must leave the newer one current.
    if (currentApp == this) currentApp = nullptr;
    if (shell::ShellApplication::current() == this) shell::ShellApplication::setCurrent(nullptr);
}

std::unique_ptr<KestroApp> KestroApp::live() {
    Parts parts;
    parts.store = &AppEnvironment::store();
    parts.diskStore = &AppEnvironment::diskStore();
    parts.trashStore = &AppEnvironment::trashStore();
    parts.menuModel = &AppEnvironment::menuModel();
    parts.defaults = standardUserDefaults();
    parts.services = applicationShellServices();
    parts.startupPreferences = []() -> StartupPreferenceStore& { return StartupPreferenceStore::shared(); };
    parts.updater = KestroUpdater::live();
    parts.windows = &LiveWindows::shared().system;
    parts.quitter = &LiveWindows::shared().quitter;
    parts.bootstrapper = &AppBootstrapper::shared();
    parts.launchContext = &LaunchContext::shared();
    parts.applyDockPolicy = [](bool hide) { DockIcon::apply(hide); };
    parts.applyAppearance = [](const QString& mode) { theme::Appearance::shared().setMode(mode); };
    parts.supportDirectory = AppSupportFolder::url();
    parts.environment = TestHost::processEnvironment();
    parts.now = [] { return std::chrono::system_clock::now(); };
    parts.exit = [] { QCoreApplication::quit(); };
    parts.openWindow = [] { AppWindowPresenter::reveal(); };
    auto app = std::make_unique<KestroApp>(std::move(parts));
    // The handler holds a bare pointer, so the returned object has to stay alive for as long as
    // the handler can be called.
    LiveWindows::terminationHandler() = [app = app.get()] { app->requestTermination(); };
    return app;
}

KestroApp* KestroApp::current() {
    return currentApp;
}

KestroApp::WindowStartup KestroApp::windowStartup() const {
    WindowStartup startup;
    // The closure copies the registrar and the clock instead of capturing this object. The date is
    // read when the sweep is started, not when this structure is filled in.
    startup.overdueSweep = [registrar = parts_.services.scheduledCleaning, now = parts_.now] {
        return sweepIfPastDue(registrar, now());
    };
    startup.isRunningAsTestHost = TestHost::isActive(parts_.environment);
    const auto preview = parts_.environment.find("XCODE_RUNNING_FOR_PREVIEWS");
    // Only the exact value "1" counts; an unset variable or another value means no preview.
    startup.isRunningPreview = preview != parts_.environment.end() && preview->second == "1";
    return startup;
}

QObject* KestroApp::storeObject() const {
    return parts_.store;
}
QObject* KestroApp::diskStoreObject() const {
    return parts_.diskStore;
}
QObject* KestroApp::trashStoreObject() const {
    return parts_.trashStore;
}
QObject* KestroApp::updaterObject() const {
    return parts_.updater.get();
}
QObject* KestroApp::startupPreferencesObject() const {
    return &parts_.startupPreferences();
}
QObject* KestroApp::removedAppMonitorObject() const {
    // The live monitor is an observable object; a test's recording monitor may not be.
    return dynamic_cast<QObject*>(parts_.services.removedAppMonitor.get());
}

QObject* KestroApp::menuModelObject() const {
    return parts_.menuModel;
}

bool KestroApp::showsMenuBarIcon() const {
    return parts_.startupPreferences().showsMenuBarIcon();
}

void KestroApp::setShowsMenuBarIcon(bool show) {
    // A refused change leaves the icon as it was; the binding reads it back.
    parts_.startupPreferences().setShowsMenuBarIcon(show);
    // Sent whether or not the value changed. After an accepted change the binding can be told
    // twice, once through the store's forwarded signal and once here, and simply reads the same
    // value again.
    emit showsMenuBarIconChanged();
}

// ---- Delegate ------------------------------------------------------------------

void KestroApp::applicationWillFinishLaunching(const std::vector<std::string>& arguments) {
    parts_.launchContext->captureLaunchKind(arguments);
}

void KestroApp::applicationDidFinishLaunching(const std::vector<std::string>& arguments) {
    // Captured here as well, so that the login-item test below has its answer even if the earlier
    // delegate step was not called.
    parts_.launchContext->captureLaunchKind(arguments);
    // Here the window may already stand (it is made before launching ends):
    // it keeps its own mode rather than the one for windowless work.
    if (windowHasAppeared_)
        applyAppAppearance();
    else
        parts_.applyAppearance(
            QString::fromUtf8(AppearanceModes::rawValue(AppearanceModes::current(*parts_.defaults))));
    parts_.bootstrapper->bootstrapOnce();
    parts_.services.finderService->install();
    parts_.services.finderService->refreshRegistrationIfNeeded(*parts_.defaults);

    const UserDefaults& defaults = *parts_.defaults;
    // Either reason is enough to hold the window back: the launch settings, or the removed-app
    // monitor asking for a windowless start. The monitor is asked only when the settings alone do
    // not decide it.
    const bool windowless =
        LaunchContext::shouldSuppressInitialWindow(StartupPreferences::persistedShowsMenuBarIcon(defaults),
                                                   parts_.launchContext->launchedAsLoginItem(),
                                                   FirstRunGate::hasCompletedOnboarding(defaults)) ||
        RemovedAppMonitor::startsWindowless(defaults);
    if (windowless) suppressInitialWindows(*parts_.quitter, *parts_.windows);
}

void KestroApp::requestTermination() {
    // The guard is a function that may be unset; that counts as no cleanup running, and the quit
    // goes ahead at once.
    const auto& isCleaning = CleaningQuitGuard::isCleaningActive();
    if (isCleaning && isCleaning()) {
        // The question needs the window to be seen.
        revealMainWindow(*parts_.windows);
        // A second quit request while the question is up changes nothing here and sends no new
        // signal; the question stays.
        setQuitQuestionPresented(true);
        return;
    }
    terminate();
}

void KestroApp::answerQuitQuestion(bool quitAnyway) {
    // Taken down for both answers. If the flag stayed set, the next request during a cleanup would
    // find it unchanged, send no signal and show no question.
    setQuitQuestionPresented(false);
    // Goes straight to terminate(), because requestTermination() would ask again while the cleanup
    // still runs.
    if (quitAnyway) terminate();
}

void KestroApp::terminate() {
    // The closing work comes before the exit call, while the stores are still in place. If the
    // shutdown path reports termination again, that call returns at once.
    applicationWillTerminate();
    parts_.exit();
}

void KestroApp::applicationWillTerminate() {
    // The flag is set before the signal goes out, so a slot that asks to quit again cannot start
    // the closing work a second time.
    if (std::exchange(hasTerminated_, true)) return;
    emit willTerminate();
    // Pending last-scan writes are flushed only when the self-uninstall will not clear the
    // defaults. finishQuit() comes last, so no flush from here follows it.
    if (!parts_.services.selfUninstall->clearsDefaultsOnQuit())
        parts_.services.lastScan->flushLastScanWrites(*parts_.store);
    parts_.services.selfUninstall->finishQuit();
}

// True has two meanings: a window was already visible, or there was none to reveal. False means a
// hidden or minimized main window was brought forward. activate() tells the two true cases apart
// by its own visibility check and opens a new window only in the second.
bool KestroApp::applicationShouldHandleReopen(bool hasVisibleWindows) {
    parts_.services.removedAppMonitor->userOpenedWindow();
    if (hasVisibleWindows) return true;
    if (revealMainWindow(*parts_.windows)) return false;
    return true;
}

void KestroApp::open(const QStringList& entries) {
    std::vector<std::filesystem::path> applications;
    QStringList urls;
    for (const auto& entry : entries) {
        // Tested before the general URL check, which would also accept "file:" and send an
        // application's path to the URL handler.
        if (entry.startsWith(QLatin1String("file:")))
            applications.emplace_back(QUrl(entry).toLocalFile().toStdString());
        else if (looksLikeURL(entry))
            urls << entry;
        else
            applications.emplace_back(QDir::cleanPath(entry).toStdString());
    }
    // The applications go over in one call, so they are handled as one request. An opening with
    // URLs alone skips it, as an empty list would still count as a request.
    if (!applications.empty()) parts_.services.externalUninstall->handle(applications);
    for (const auto& url : urls) parts_.services.removedAppMonitor->handleOpenURL(url);
}

// Takes the entries as they are: unlike open(), it does not look for URLs or tidy the paths, and
// it passes on an empty list too.
void KestroApp::requestUninstall(const QStringList& paths) {
    std::vector<std::filesystem::path> applications;
    for (const auto& path : paths) applications.emplace_back(path.toStdString());
    parts_.services.externalUninstall->handle(applications);
}

void KestroApp::activate(const QStringList& entries) {
    if (!entries.isEmpty()) {
        open(entries);
        return;
    }
    // Only a visible main window counts. With just the tray panel showing, this stays false and
    // the main window is still revealed or built.
    bool anyVisible = false;
    for (auto window : parts_.windows->windows()) {
        const auto state = parts_.windows->state(window);
        anyVisible = anyVisible || (state.isMainWindow && state.isVisible);
    }
    // A start that shows nothing looks like a failed one: with no main
    // window left to reveal, a new one is built.
    if (applicationShouldHandleReopen(anyVisible) && !anyVisible && parts_.openWindow) parts_.openWindow();
}

// ---- Window ----------------------------------------------------------------------

void KestroApp::windowAppeared() {
    // Set first, so that later changes of the stored mode also get past the check in the defaults
    // observer.
    windowHasAppeared_ = true;
    applyAppAppearance();
}

void KestroApp::applyAppAppearance() {
    // The window shows dark until a mode is stored; "system" follows the
    // desktop's own preference as it changes.
    parts_.applyAppearance(QString::fromUtf8(AppearanceModes::rawValue(AppearanceModes::windowMode(*parts_.defaults))));
}

void KestroApp::finishLaunchIntro() {
    // A repeated call ends here, so the signal is sent at most once; under a test host it is not
    // sent at all.
    if (!showsLaunchIntro_) return;
    showsLaunchIntro_ = false;
    emit showsLaunchIntroChanged();
}

void KestroApp::noticeClicked() {
    // The click asks for the window as a click on the launcher does, and
    // the window in front is when a scheduled cleanup that fell due runs.
    parts_.services.removedAppMonitor->userOpenedWindow();
    if (!revealMainWindow(*parts_.windows) && parts_.openWindow) parts_.openWindow();
    // The task is not awaited: the sweep goes on after this handler returns, which works because
    // its frame holds its own registrar and date.
    if (ScheduledCleaningRegistrar::cleansOnActivation(parts_.environment))
        sweepIfPastDue(parts_.services.scheduledCleaning, parts_.now());
}

void KestroApp::revealWindow() {
    parts_.services.removedAppMonitor->userOpenedWindow();
    // The result is ignored, so with no main window to reveal, no new one is opened here, unlike
    // after a click on a notice.
    revealMainWindow(*parts_.windows);
}

void KestroApp::setQuitQuestionPresented(bool presented) {
    if (isQuitQuestionPresented_ == presented) return;
    isQuitQuestionPresented_ = presented;
    emit isQuitQuestionPresentedChanged();
}

}  // namespace vantorel
