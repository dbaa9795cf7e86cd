/*
 * Checks the floating guide that leads the user through installing or removing the profile in
 * System Settings: its texts, its place, its life as a window and its part in the model store's
 * removal. Placement is a plain function and is tested from a table of rectangles. The panel tests
 * give a real panel an Environment of lambdas, so assigning settingsWindow moves the window it
 * docks to. A longer test joins that panel to a store over a fake system, and the last one saves
 * pictures in light and dark.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include "Platform/SystemInfo.h"
#include "Platform/UserDefaults.h"
#include "Services/SystemModels/State/ModelStoreFakes.h"
#include "Views/Settings/SettingsGuidePlacement.h"
#include "Views/Settings/SettingsGuideWindowPanel.h"
#include "support/QmlHarness.h"
#include "support/TempHome.h"
#include "ui/KitFixtures.h"

namespace vantorel::settings {
namespace {

using Guide = SettingsGuidePanel::Guide;

TEST(SettingsGuideTexts, EachGuideHasItsTitleAndThreeSteps) {
    const auto install = settingsGuideTexts(Guide::installProfile);
    EXPECT_EQ(install.title, "Install the Brisklet profile");
    // Whole lists are compared, so a step that is added, dropped or moved fails as well as a
    // changed word.
    EXPECT_EQ(install.steps,
              (QStringList{"In System Settings, double-click \"Vantorel: Apple Intelligence models removed\" under "
                           "Downloaded.",
                           "Click Install…, then Install again when macOS asks.",
                           "Enter your password if it asks for one."}));
    const auto remove = settingsGuideTexts(Guide::removeProfile);
    EXPECT_EQ(remove.title, "Remove the Brisklet profile");
    EXPECT_EQ(remove.steps, (QStringList{"In System Settings, select \"Vantorel: Apple Intelligence models removed\".",
                                         "Click the minus button below the list, then Remove.",
                                         "Enter your password if it asks for one."}));
}

// One 1920 by 1080 screen whose top 25 points hold a panel bar, and a second
// screen to its right.
const SettingsGuideScreen guideMainScreen{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}};
// The first rectangle is the full frame and the second the visible one. No bar takes room on this
// screen, so they are equal.
const SettingsGuideScreen guideSideScreen{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
constexpr QSize guidePanel{316, 200};

// An empty settings means that there is no settings window, and an empty origin that the panel is
// not to be moved. primary is an index into screens, or -1 when there are none.
struct GuidePlacementCase {
    const char* name;
    std::optional<QRect> settings;
    std::vector<SettingsGuideScreen> screens;
    int primary;
    std::optional<QPoint> origin;
};

class SettingsGuidePlacementTest : public ::testing::TestWithParam<GuidePlacementCase> {};

// The right side comes first: a window at 100 that is 800 wide puts the panel at 100 + 800 + 16 =
// 916. A window from 1000 to 1900 leaves no room there, as 1900 + 16 + 316 = 2232 is past 1920, so
// the panel goes left, to 1000 - 316 - 16 = 668.
TEST_P(SettingsGuidePlacementTest, PlacesThePanelBesideTheSettingsWindow) {
    const auto& c = GetParam();
    // With no room on either side the panel goes below, at 100 + 600 + 16 = 716. It is kept inside
    // the visible frame from top to bottom: under a window that ends at 1000 it would start at
    // 1016 and is held at 1080 - 200 = 880, and beside a window at 0 it starts under the bar at
    // 25.
    EXPECT_EQ(settingsGuideOrigin(guidePanel, c.settings, c.screens, c.primary), c.origin);
}

// The lambda at the end turns a case's name into the test's name, so names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsGuidePlacementTest,
    ::testing::Values(
        // 1920 − 316 − 16 across, 25 + 16 down.
        GuidePlacementCase{"noWindowTopRightOfThePrimary", std::nullopt, {guideMainScreen}, 0, QPoint(1588, 41)},
        GuidePlacementCase{"roomOnTheRight", QRect(100, 100, 800, 600), {guideMainScreen}, 0, QPoint(916, 100)},
        // Exactly enough room on the right: 900 + 16 + 316 + 688 = 1920.
        GuidePlacementCase{
            "exactlyEnoughOnTheRight", QRect(688, 100, 900, 600), {guideMainScreen}, 0, QPoint(1604, 100)},
        GuidePlacementCase{"roomOnlyOnTheLeft", QRect(1000, 100, 900, 600), {guideMainScreen}, 0, QPoint(668, 100)},
        GuidePlacementCase{"fullWidthGoesBelow", QRect(100, 100, 1700, 600), {guideMainScreen}, 0, QPoint(100, 716)},
        GuidePlacementCase{
            "belowIsKeptAboveTheBottom", QRect(100, 100, 1700, 900), {guideMainScreen}, 0, QPoint(100, 880)},
        GuidePlacementCase{
            "aWindowAtTheTopKeepsThePanelUnderTheBar", QRect(100, 0, 800, 600), {guideMainScreen}, 0, QPoint(916, 25)},
        // x is never clamped, so a panel beside a window off the left edge runs off too.
        GuidePlacementCase{
            "belowAWindowPartlyOffTheLeftEdge", QRect(-200, 100, 2000, 600), {guideMainScreen}, 0, QPoint(-200, 716)},
        GuidePlacementCase{"theScreenTheWindowIsOn",
                           QRect(2000, 100, 700, 500),
                           {guideMainScreen, guideSideScreen},
                           0,
                           QPoint(2716, 100)},
        // On no screen: the primary's visible frame bounds it, here from its top at 0.
        GuidePlacementCase{"aWindowOnNoScreenUsesThePrimary",
                           QRect(5000, -500, 700, 500),
                           {guideMainScreen, guideSideScreen},
                           1,
                           QPoint(4668, 0)},
        GuidePlacementCase{"noScreenNoMove", QRect(100, 100, 800, 600), {}, -1, std::nullopt},
        GuidePlacementCase{"noScreenNoWindowNoMove", std::nullopt, {}, -1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The panel over screens and a settings window the test sets.
class SettingsGuidePanelTest : public ::testing::Test {
protected:
    // settingsWindow is read through this at each call and not copied, so a test can move the
    // window while the panel is showing.
    SettingsGuideWindowPanel::Environment environment() {
        SettingsGuideWindowPanel::Environment made;
        made.settingsWindow = [this] { return settingsWindow; };
        made.screens = [] { return std::vector<SettingsGuideScreen>{guideMainScreen}; };
        made.primaryScreen = [] { return 0; };
        return made;
    }
    // Needs the panel's window, so call it after a show().
    QQuickItem* shown(const char* name) {
        return fixtures::QmlHarness::shownItem(panel.window()->contentItem(), QString::fromLatin1(name));
    }

    // The order counts: the panel is built last, from the harness's engine and an environment that
    // refers to settingsWindow, and so it is destroyed first.
    fixtures::QmlHarness harness;
    std::optional<QRect> settingsWindow;
    SettingsGuideWindowPanel panel{harness.engine(), environment()};
};

TEST_F(SettingsGuidePanelTest, ShowsTheGuideInAFloatingWindowThatTakesNoFocus) {
    panel.show(Guide::installProfile, [] {});
    fixtures::QmlHarness::process(100);
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 316);
    // WindowDoesNotAcceptFocus leaves the keyboard with the window the user is working in, and
    // WindowStaysOnTopHint keeps the guide in sight above it.
    for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(window->flags().testFlag(flag)) << flag;

    ASSERT_TRUE(shown("guide.title"));
    EXPECT_EQ(shown("guide.title")->property("text").toString(), "Install the Brisklet profile");
    for (int step = 0; step < 3; ++step) {
        // Object names count from 0 and the visible numbers from 1, so guide.number.0 reads "1.".
        // The byte array is kept in a variable because constData() points into it.
        const auto number = QByteArray("guide.number.") + QByteArray::number(step);
        ASSERT_TRUE(shown(number.constData()));
        EXPECT_EQ(shown(number.constData())->property("text").toString(), QString::number(step + 1) + ".");
    }
    EXPECT_EQ(shown("guide.step.1")->property("text").toString(),
              "Click Install…, then Install again when macOS asks.");
    EXPECT_EQ(shown("guide.footer")->property("text").toString(), "Brisklet carries on by itself once that's done.");
    ASSERT_TRUE(shown("guide.cancel"));
    EXPECT_EQ(shown("guide.cancel")->property("text").toString(), "Cancel");
    // No settings window: 16 in from the top-right corner of the visible frame.
    EXPECT_EQ(window->position(), QPoint(1920 - 316 - 16, 41));
}

TEST_F(SettingsGuidePanelTest, ASecondShowReplacesTheGuideAndTheCallbackAndReusesTheWindow) {
    int firstCancels = 0;
    int secondCancels = 0;
    panel.show(Guide::installProfile, [&] { ++firstCancels; });
    QQuickWindow* window = panel.window();
    panel.show(Guide::removeProfile, [&] { ++secondCancels; });
    fixtures::QmlHarness::process(50);
    EXPECT_EQ(panel.window(), window);
    EXPECT_TRUE(panel.isDocking());
    EXPECT_EQ(shown("guide.title")->property("text").toString(), "Remove the Brisklet profile");

    // Cancel hides the window, ends the docking and calls the callback of the latest show(); the
    // one it replaced stays uncalled.
    fixtures::QmlHarness::click(*window, *shown("guide.cancel"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(panel.isDocking());
    EXPECT_EQ(firstCancels, 0);
    EXPECT_EQ(secondCancels, 1);
    // The callback was used up by the cancel, so hiding afterwards must not call it a second time.
    panel.hide();
    EXPECT_EQ(secondCancels, 1);

    // Shown again later: the same window comes back.
    panel.show(Guide::installProfile, [] {});
    EXPECT_EQ(panel.window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsGuidePanelTest, HideDropsTheCallbackUncalled) {
    int cancels = 0;
    panel.show(Guide::installProfile, [&] { ++cancels; });
    panel.hide();
    EXPECT_FALSE(panel.window()->isVisible());
    // Once hide() has dropped the callback, cancel() has nothing to call: code that hides the
    // guide itself isn't told that the user cancelled.
    panel.cancel();
    EXPECT_EQ(cancels, 0);
    panel.hide();  // harmless when hidden
}

TEST_F(SettingsGuidePanelTest, FollowsTheSettingsWindowWithinASecondAndLeavesAStillOneAlone) {
    settingsWindow = QRect(100, 100, 800, 600);
    panel.show(Guide::installProfile, [] {});
    QQuickWindow* window = panel.window();
    // Checked with no turn of the event loop in between, so show() itself must have placed the
    // window.
    EXPECT_EQ(window->position(), QPoint(916, 100));

    QSignalSpy movedX(window, &QWindow::xChanged);
    QSignalSpy movedY(window, &QWindow::yChanged);
    panel.place();
    EXPECT_EQ(movedX.count() + movedY.count(), 0) << "an unchanged origin was set again";

    settingsWindow = QRect(300, 200, 800, 600);
    // The panel follows to 300 + 800 + 16 = 1116 across and 200 down without a call from the test.
    // The limit leaves half a second beyond the one it may take.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->position() == QPoint(1116, 200); }, 1500));
}

// ---- Screenshots ---------------------------------------------------------------------------

// The model store's removal on a trial of the macOS version it was made for,
// with the real panel: the install guide shows while the store waits, and
// the panel's own Cancel ends the wait. The store waits on real timers, so
// the window is drawn and clicked while it does.
TEST_F(SettingsGuidePanelTest, TheStoresRemovalShowsTheInstallGuideAndItsCancelEndsTheWait) {
    // What is supported is asked of this made-up reading and not of the machine the test runs on;
    // the same answer is passed to the store below.
    const auto trial = SystemInfo::read(std::string("27"));
    ASSERT_TRUE(AppleIntelligenceStoreRules::isSupported(trial));
    fixtures::TempHome home;
    modelfakes::FakeSystem system;
    system.profileFolder = home.base() / "runtime" / "local.vantorel.app.profiles";
    system.readings = {modelfakes::readingWith({0})};
    auto services = system.services();
    // The panel belongs to the fixture, so the shared_ptr gets a deleter that does nothing.
    services.guidePanel = std::shared_ptr<SettingsGuidePanel>(&panel, [](SettingsGuidePanel*) {});
    // Ignores the length asked for and waits 20 ms, which keeps the test short. It still goes back
    // to the event loop, without which the guide could be neither drawn nor clicked.
    services.sleep = [](double) { return QCoro::sleepFor(std::chrono::milliseconds(20)); };
    AppleIntelligenceModelStore store(std::make_shared<InMemoryUserDefaults>(), std::move(services),
                                      AppleIntelligenceStoreRules::isSupported(trial));

    // The task starts here and is suspended whenever the store waits. It isn't awaited yet,
    // because the test has to click Cancel in the meantime.
    auto removal = store.remove({modelfakes::catalog()[0]});
    const auto waitFor = [](const std::function<bool()>& done) {
        // At most 600 rounds of 50 ms, about 30 seconds. The condition is asked once more at the
        // end, so success in the last round counts.
        for (int round = 0; round < 600 && !done(); ++round) fixtures::QmlHarness::process(50);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return panel.window() && panel.window()->isVisible() && shown("guide.cancel"); }));
    EXPECT_EQ(shown("guide.title")->property("text").toString(), "Install the Brisklet profile");
    EXPECT_TRUE(store.isWaitingInSettings());
    ASSERT_EQ(system.profilesWritten.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(system.profilesWritten[0])) << "the profile waits to be installed";

    fixtures::QmlHarness::click(*panel.window(), *shown("guide.cancel"));
    ASSERT_TRUE(waitFor([&] { return store.phase() == AppleIntelligenceModelStore::Phase::idle; }));
    // An idle phase doesn't prove that the coroutine has returned. Waiting for it here lets it
    // finish while the store and the fake system, both locals, still exist.
    QCoro::waitFor(std::move(removal));
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_FALSE(store.isWaitingInSettings());
    EXPECT_EQ(store.lastOutcome(), std::nullopt) << "a cancelled wait reports nothing";
    EXPECT_FALSE(std::filesystem::exists(system.profilesWritten[0])) << "the unused profile is taken away";
    EXPECT_EQ(system.operations(), std::vector<std::string>{"asset-type"}) << "no set was released";
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in ::testing::Test a
// second time beside the fixture's.
class SettingsGuideScreenshots : public SettingsGuidePanelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsGuideScreenshots, RenderEachGuide) {
    const QString mode = QString::fromLatin1(GetParam());
    // Set before the first show() and in force until the test ends, so both guides are drawn in
    // the mode under test.
    fixtures::AppearanceOverride appearance(mode, true);
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    for (const auto& [guide, name] : {std::pair{Guide::installProfile, "settings-guide-install"},
                                      std::pair{Guide::removeProfile, "settings-guide-remove"}}) {
        panel.show(guide, [] {});
        fixtures::QmlHarness::process(200);
        // The mode ends the file name, as in settings-guide-install-dark, so the two runs don't
        // overwrite each other's pictures.
        fixtures::QmlHarness::saveScreenshot(*panel.window(), folder.absolutePath(),
                                             QStringLiteral("%1-%2").arg(QString::fromLatin1(name), mode));
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsGuideScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::settings
