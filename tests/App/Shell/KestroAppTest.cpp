/*
 * Checks KestroApp as a whole: what building it does to the defaults, and how it answers opened
 * links and files, quitting, reopening, a second start, notice clicks and the launch callbacks.
 * The fixture supplies each collaborator as a fake or a recording callback, and make assembles
 * them into an application. Tests then call the application's entry points and read the shared
 * log, the fake window system and the counters. The bootstrapper is given a test host environment,
 * so its wiring adds no calls to the log.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "App/Launch/LaunchContext.h"
#include "App/Shell/AppBootstrapper.h"
#include "App/Shell/KestroApp.h"
#include "App/Shell/KestroUpdater.h"
#include "App/Shell/StartupPreferenceStore.h"
#include "Platform/IsoDate.h"
#include "ShellFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

const TestHost::Environment appHostEnvironment{{"PATH", "/usr/bin"}};

// Owns everything the application points to and holds at most one application at a time. Tests
// change the defaults before calling make, because building the application already decides on the
// fresh install and moves old keys.
class AppTest : public ::testing::Test {
protected:
    AppTest() {
        savedProbe_ = CleaningQuitGuard::isCleaningActive();
        // Tests act out a running cleanup by setting the cleaning flag, without a store that
        // really deletes anything.
        CleaningQuitGuard::isCleaningActive() = [this] { return cleaning; };
    }
    ~AppTest() override {
        // The application goes first, while its collaborators and the fixture's probe are still in
        // place.
        app_.reset();
        CleaningQuitGuard::isCleaningActive() = savedProbe_;
    }

    // Many parts are raw pointers or callbacks into the fixture, so the returned reference is
    // valid until the next call to make or the end of the test.
    KestroApp& make(const TestHost::Environment& environment = appHostEnvironment) {
        KestroApp::Parts parts;
        parts.store = store.get();
        parts.menuModel = &menuModel;
        parts.defaults = defaults;
        parts.services = services;
        parts.startupPreferences = [this]() -> StartupPreferenceStore& {
            // Built on the first request and kept after that, so applications made later in the
            // same test share it.
            if (!startup_) startup_ = std::make_unique<StartupPreferenceStore>(defaults, loginItem, [](bool) {});
            return *startup_;
        };
        parts.updater = std::make_unique<KestroUpdater>(UpdaterPolicy::nullFactory(), environment, std::nullopt);
        parts.windows = &windows;
        parts.quitter = &quitter;
        parts.bootstrapper = &bootstrapper;
        parts.launchContext = &launchContext;
        parts.applyDockPolicy = [this](bool hide) { dockCalls.push_back(hide); };
        parts.applyAppearance = [this](const QString& mode) { appearances.push_back(mode.toStdString()); };
        // The path is named but no folder is made there, so in these tests the fresh-install
        // verdict rests on the defaults.
        parts.supportDirectory = home.path("support");
        parts.environment = environment;
        parts.now = [] { return *parseIsoDate("2026-01-01T00:00:00Z"); };
        // Exits and new windows are just counted, so the test process goes on after the
        // application has decided to quit.
        parts.exit = [this] { ++exits; };
        parts.openWindow = [this] { ++openedWindows; };
        // One application at a time, as in the process: the one before lets
        // go of the services before the next takes them.
        app_.reset();
        app_ = std::make_unique<KestroApp>(std::move(parts));
        // The window system and the quitter refer to each other, so one of the two links has to be
        // set after both exist.
        windows.quitter = &quitter;
        return *app_;
    }

    fixtures::TempHome home;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ServiceLog> log = std::make_shared<ServiceLog>();
    std::unique_ptr<KestroStore> store = makeQuietStore(defaults);
    LoggingMenuModel menuModel{log};
    ShellServices services = loggingServices(log, defaults);
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    FakeWindowSystem windows;
    // The callback reads the defaults member at each call, so it follows a test that puts new
    // defaults in place.
    WindowCloseQuitter quitter{windows, [this] { return defaults->boolean("startup.showMenuBarIcon"); }};
    // The wiring itself is tested on its own; here it stays off.
    AppBootstrapper bootstrapper{{{"XCTestSessionIdentifier", ""}}, [] { return AppBootstrapper::Wiring{}; }};
    LaunchContext launchContext;
    std::vector<bool> dockCalls;
    std::vector<std::string> appearances;
    bool cleaning = false;
    int exits = 0;
    int openedWindows = 0;

private:
    std::unique_ptr<StartupPreferenceStore> startup_;
    std::unique_ptr<KestroApp> app_;
    std::function<bool()> savedProbe_;
};

}  // namespace

TEST_F(AppTest, AFreshInstallStartsWithoutTheMenuBarIconAndAppliesTheStoredDockWish) {
    auto& app = make();
    EXPECT_TRUE(app.isFreshInstall());
    EXPECT_EQ(defaults->boolValue("hasCompletedOnboarding"), false);
    EXPECT_FALSE(app.showsMenuBarIcon());
    // Nothing is stored about the Dock icon, so building the application applies the policy once,
    // with hiding off.
    EXPECT_EQ(dockCalls, std::vector<bool>{false});
    // A fresh install ends up with 100. The next test shows a size stored under the old key being
    // carried over instead.
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 100);
    // With the wiring off, installing the notification delegate is the one logged call that
    // building the application makes.
    EXPECT_EQ(log->calls, std::vector<std::string>{"notifications.installDelegate"});
    EXPECT_TRUE(app.showsLaunchIntro());
}

TEST_F(AppTest, TheLegacyCategoryFilterCountsAsEarlierUseBeforeItIsRemoved) {
    // This old key is evidence of earlier use, and building the application also deletes it. The
    // gate has to run before the deletion, or the key could no longer count.
    defaults->set("filter.largeFiles", "videos");
    defaults->set("largeFiles.minSizeMB", 250);
    auto& app = make();
    EXPECT_FALSE(app.isFreshInstall());
    EXPECT_TRUE(app.showsMenuBarIcon());
    EXPECT_FALSE(defaults->object("filter.largeFiles"));
    // The size moves from largeFiles.minSizeMB to the new key, so the user's 250 wins over the 100
    // of a fresh install.
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 250);
}

TEST_F(AppTest, UnderATestHostThereIsNoLaunchIntroAndTheLegacyFilterStays) {
    defaults->set("filter.largeFiles", "videos");
    auto& app = make({{"XCTestSessionIdentifier", ""}});
    EXPECT_FALSE(app.showsLaunchIntro());
    // Under a test host the clean-up of old keys is skipped, so the key is still there after the
    // application is built.
    EXPECT_TRUE(defaults->object("filter.largeFiles"));
}

TEST_F(AppTest, OpenedURLsDrainOrDiscardAndOpenedFilesBecomeOneUninstallRequest) {
    struct Case {
        QStringList entries;
        bool reviewsOn;
        std::vector<std::string> expected;
    };
    // The first three rows are spellings of the same link, without slashes or with the name in the
    // path, and lead to the same action. A near miss in the name or the scheme does nothing. With
    // reviews off, the link discards instead of drains. Paths are gathered into one uninstall
    // request that comes before the link, even when the link stood between them.
    const std::vector<Case> cases{
        {{"vantorel://removed-apps"}, true, {"removedApps.drain"}},
        {{"vantorel:removed-apps"}, true, {"removedApps.drain"}},
        {{"vantorel:///removed-apps/"}, true, {"removedApps.drain"}},
        {{"vantorel://removed-app"}, true, {}},
        {{"brisklet://removed-apps"}, true, {}},
        {{"vantorel://removed-apps"}, false, {"removedApps.discard"}},
        {{"/Applications/A.app", "vantorel://removed-apps", "/Applications/B.app"},
         true,
         {"uninstall(A.app;B.app;)", "removedApps.drain"}},
        {{}, true, {}},
    };
    auto& app = make();
    for (const auto& c : cases) {
        defaults->set("removedApps.offerLeftoverReview", c.reviewsOn);
        // The application is shared by all the rows, so the log is cleared to leave the calls of
        // the current row.
        log->calls.clear();
        app.open(c.entries);
        EXPECT_EQ(log->calls, c.expected) << c.entries.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(AppTest, AppsHandedInToUninstallAreOneRequestAlsoWhenNoneCame) {
    auto& app = make();
    log->calls.clear();
    app.requestUninstall({"/Applications/A.app", "/Users/me/Desktop/My App.app"});
    // An explicit request without apps is still passed on and logged as "uninstall()", unlike open
    // with no entries, which does nothing.
    app.requestUninstall({});
    EXPECT_EQ(log->calls, (std::vector<std::string>{"uninstall(A.app;My App.app;)", "uninstall()"}));
}

TEST_F(AppTest, QuittingDuringACleanupAsksAndOnlyQuitAnywayQuits) {
    auto& app = make();
    QSignalSpy presented(&app, &KestroApp::isQuitQuestionPresentedChanged);
    cleaning = true;
    // The window is added hidden, so the application has to reveal it for the question to be seen.
    windows.addMainWindow(false);

    app.requestTermination();
    EXPECT_TRUE(app.isQuitQuestionPresented());
    EXPECT_EQ(windows.revealed.size(), 1u) << "the question shows in the window";
    app.answerQuitQuestion(false);
    EXPECT_FALSE(app.isQuitQuestionPresented());
    EXPECT_EQ(exits, 0);

    app.requestTermination();
    app.answerQuitQuestion(true);
    EXPECT_EQ(exits, 1);
    // Each of the two questions is shown and then withdrawn, which gives 2 + 2 = 4 changes. The
    // answer that quits therefore withdraws its question as well.
    EXPECT_EQ(presented.count(), 4);
}

TEST_F(AppTest, TerminationFlushesTheLastScanUnlessTheDefaultsAreBeingCleared) {
    auto& app = make();
    log->calls.clear();
    // No cleanup is running, so the exit follows at once without a question.
    app.requestTermination();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"lastScan.flush", "selfUninstall.finishQuit"}));
    // Stands for the platform's own notice that arrives after a requested quit. The flush and the
    // finishing step have run by then and must not run again.
    app.applicationWillTerminate();
    EXPECT_EQ(log->calls.size(), 2u) << "termination runs once";
}

TEST_F(AppTest, ReopeningRevealsTheHiddenMainWindowAndEndsAReviewLaunchsOwnQuit) {
    auto& app = make();
    // The result is false just where the application revealed a window itself. It is true when
    // there is none to reveal and when one is already visible.
    EXPECT_TRUE(app.applicationShouldHandleReopen(false)) << "no window to reveal";
    auto main = windows.addMainWindow(false);
    EXPECT_FALSE(app.applicationShouldHandleReopen(false));
    EXPECT_EQ(windows.revealed, std::vector<WindowId>{main});
    EXPECT_TRUE(app.applicationShouldHandleReopen(true));
    // The three reopen calls give three entries, whether or not a window was revealed.
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "removedApps.userOpenedWindow"), 3);
}

TEST_F(AppTest, ASecondStartShowsAWindowWhetherOneIsHiddenOrNoneIsLeft) {
    auto& app = make();
    app.activate({});
    EXPECT_EQ(openedWindows, 1) << "with no main window left a new one is built";
    auto main = windows.addMainWindow(false);
    app.activate({});
    EXPECT_EQ(windows.revealed, std::vector<WindowId>{main});
    EXPECT_EQ(openedWindows, 1) << "a hidden window is shown, not a second one built";
    // Now a visible main window exists next to the hidden one, and another start still builds
    // nothing new.
    windows.addMainWindow(true);
    app.activate({});
    EXPECT_EQ(openedWindows, 1);
}

// A click on a notice brings the window forward, building one when none is
// left, and runs a scheduled cleanup that fell due; under a test host the
// window comes but no cleanup runs.
TEST_F(AppTest, AClickOnANoticeBringsTheWindowForwardAndRunsAnOverdueCleanup) {
    struct Case {
        const char* name;
        TestHost::Environment environment;
        bool hasWindow;
        int sweeps;
    };
    // The case without a window has to stay first: the loop resets the log, the reveals and the
    // counter, but not the windows that earlier cases added.
    const Case cases[] = {
        {"no window left", appHostEnvironment, false, 1},
        {"a hidden window", appHostEnvironment, true, 1},
        {"under a test host", {{"XCTestSessionIdentifier", "x"}}, true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        log->calls.clear();
        windows.revealed.clear();
        openedWindows = 0;
        make(test.environment);
        const auto hidden = test.hasWindow ? std::optional(windows.addMainWindow(false)) : std::nullopt;
        // Fetched after make, because the application built last is the one that has to answer the
        // click.
        const auto& click = services.notifications->noticeClickAction();
        ASSERT_TRUE(click);
        click();
        EXPECT_EQ(openedWindows, test.hasWindow ? 0 : 1);
        EXPECT_EQ(windows.revealed.size(), hidden ? 1u : 0u);
        EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "schedule.sweepIfPastDue"), test.sweeps);
        // The click counts as the user opening the window under a test host too; what is held back
        // there is the overdue cleanup.
        EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "removedApps.userOpenedWindow"), 1);
    }
}

TEST_F(AppTest, WindowlessLaunchesCloseTheWindowOnlyAfterOnboarding) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool showsMenuBarIcon, onboarded, reviewLaunch, expectWindowless;
    };
    // A login launch is windowless when the icon is on and onboarding is done. A review launch
    // gets by without the icon, but not without finished onboarding.
    const std::vector<Case> cases{
        {"LoginItemWithIcon", {"Vantorel", "--login-item"}, true, true, false, true},
        {"LoginItemBeforeOnboarding", {"Vantorel", "--login-item"}, true, false, false, false},
        {"LoginItemWithoutIcon", {"Vantorel", "--login-item"}, false, true, false, false},
        {"ReviewLaunch", {"Vantorel"}, false, true, true, true},
        {"ReviewLaunchBeforeOnboarding", {"Vantorel"}, false, false, true, false},
        {"OrdinaryLaunch", {"Vantorel"}, true, true, false, false},
    };
    for (const auto& c : cases) {
        // New defaults for each case, since the launch argument of a review case would otherwise
        // carry over to the ordinary launch after it.
        defaults = std::make_shared<InMemoryUserDefaults>();
        defaults->set("startup.showMenuBarIcon", c.showsMenuBarIcon);
        defaults->set("hasCompletedOnboarding", c.onboarded);
        if (c.reviewLaunch) defaults->setArgumentDomain({{"removedApps.launchedForReview", true}});
        // A login launch stays marked once seen, so a context kept from the first case would make
        // the later launches count as login launches too.
        launchContext = LaunchContext();
        windows.states.clear();
        windows.closed.clear();
        auto& app = make();
        auto main = windows.addMainWindow();
        app.applicationWillFinishLaunching(c.arguments);
        app.applicationDidFinishLaunching(c.arguments);
        // Two turns are run so that work queued during the first is also done before the window is
        // checked.
        windows.runTurn();
        windows.runTurn();
        EXPECT_EQ(!windows.states[main].isVisible, c.expectWindowless) << c.name;
        // Closing the window at launch must not pass for the user closing the last one. In
        // ReviewLaunch the icon is off, which is where a user's close would quit.
        EXPECT_EQ(windows.terminationRequests, 0) << c.name;
    }
}

TEST_F(AppTest, TheWindowShowsDarkUntilAModeIsStoredAndFollowsEveryChange) {
    auto& app = make();
    app.applicationDidFinishLaunching({"Vantorel"});
    app.windowAppeared();
    defaults->set("appearance.mode", "light");
    defaults->set("appearance.mode", "sepia");
    // Changes to the defaults are delivered through the event loop, so the test waits until all
    // four modes have been applied.
    EXPECT_TRUE(processUntil([&] { return appearances.size() == 4; }));
    // The first system comes from the end of launching with nothing stored, dark from the window
    // appearing, light from the stored change, and the last system from the unknown "sepia".
    EXPECT_EQ(appearances, (std::vector<std::string>{"system", "dark", "light", "system"}));
}

TEST_F(AppTest, AWindowMadeBeforeLaunchingEndsKeepsTheWindowsMode) {
    auto& app = make();
    app.windowAppeared();
    app.applicationDidFinishLaunching({"Vantorel"});
    // The calls come in the reverse order of the test above. Once a window has appeared, the end
    // of launching applies the window's mode again, because system would replace the dark look it
    // already shows.
    EXPECT_EQ(appearances, (std::vector<std::string>{"dark", "dark"}));
}

TEST_F(AppTest, ARefusedMenuBarChangeLeavesTheIconOn) {
    defaults->set("hasCompletedOnboarding", true);
    defaults->set("startup.showMenuBarIcon", true);
    loginItem->registered = true;
    // Turning the menu-bar icon off also means removing the login item. This one refuses to go, so
    // the whole change is given up and the icon stays on.
    loginItem->unregisterWorks = false;
    auto& app = make();
    QSignalSpy changed(&app, &KestroApp::showsMenuBarIconChanged);
    app.setShowsMenuBarIcon(false);
    EXPECT_TRUE(app.showsMenuBarIcon());
    EXPECT_GE(changed.count(), 1) << "the binding reads the kept value back";
}
