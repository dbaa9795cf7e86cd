/*
 * Shows the onboarding screens in real windows and checks their texts, sizes, positions and
 * clicks, and saves screenshots in light and dark. The flow tests hand a flow model over a
 * scripted store to a QML window, drive it through calls, keys or mouse clicks, and look items up
 * by object name. Two clocks run side by side: the flow's timers move only when a test advances
 * them, while animations and window events follow real time and have to be waited for. The
 * celebration view is also tested alone, with just a byte count.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <map>

#include "Services/Store/CleaningFixture.h"
#include "Services/Store/ScanTestSupport.h"
#include "Views/Onboarding/OnboardingFlowModel.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::Onboarding {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;
using Step = OnboardingFlowModel::Step;

QString onboardingScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // Creates the folder itself, with its parents, if it does not exist yet.
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The onboarding flow in a window of the main window's size, over a store
// whose cleanups go to a scripted deleter, on hand-moved time.
class OnboardingViews : public testing::CleaningTest {
protected:
    // The flow is fully wired before a window exists, because the QML view reads it as soon as it
    // is created.
    void SetUp() override {
        auto made = cleaningDependencies();
        made.gitChecker = std::make_shared<testing::FixedGitChecker>(GitWorktreeStatus::clean);
        store = makeStore(std::move(made));
        store->setHasFullDiskAccess(true);
        handOver.setTimers(timers);
        handOver.setStore(store.get());
        flow.setTimers(timers);
        flow.setScanAll([]() -> QCoro::Task<> { co_return; });
        flow.setHandOver(&handOver);
        flow.setStore(store.get());
    }
    void TearDown() override {
        // Closes the window while the flow and the store still exist, then lets events run so that
        // deferred deletions finish before those members go.
        window.reset();
        QmlHarness::process(50);
    }

    void show() {
        // The flow is a member of the fixture. Without this the QML engine might take it for its
        // own and delete it.
        QQmlEngine::setObjectOwnership(&flow, QQmlEngine::CppOwnership);
        // The flow is a required property of the window, so it has to be among the initial
        // properties; setting it afterwards would be too late for creation to succeed.
        window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property OnboardingFlowModel flow
    visible: true
    width: 980
    height: 640
    color: AppColors.surfaceBase
    OnboardingFlowView {
        anchors.fill: parent
        flow: window.flow
    }
})"),
                                {{"flow", QVariant::fromValue(&flow)}});
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow()));
        QmlHarness::process(50);
    }

    QQuickWindow* quickWindow() { return qobject_cast<QQuickWindow*>(window.get()); }
    // Gives null when no item of that name is shown, which the tests also use to check that
    // something is absent.
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(quickWindow()->contentItem(), name); }
    QString textOf(const QString& name) {
        auto* item = shown(name);
        // A missing item and an empty label both give an empty string, so absence is tested with
        // the item lookup instead.
        return item ? item->property("text").toString() : QString();
    }
    void screenshot(const QString& name, const QString& mode) {
        // Gives the window time to draw its latest state before the picture is taken.
        QmlHarness::process(100);
        QmlHarness::saveScreenshot(*quickWindow(), onboardingScreenshotFolder(),
                                   QStringLiteral("onboarding-%1-%2").arg(name, mode));
    }
    CacheItem safeCache(const std::string& name, int64_t bytes) const {
        auto item = pathItem(caches(name), bytes);
        item.gitStatus = GitWorktreeStatus::clean;
        return item;
    }
    void runFirstScan() {
        // Only the button's action is called here. The first scan screen starts the scan itself
        // when it appears, which is why events run before the wait.
        flow.getStarted();
        QmlHarness::process(50);
        ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow.reveal()->sourceScanFinished(); }));
    }
    void reachResults() {
        runFirstScan();
        // At most 40 * 0.55 = 22 s of manual time; a flow that does not get there fails at the
        // assertion below instead of hanging.
        for (int i = 0; i < 40 && flow.step() != Step::results; ++i) timers->advance(0.55);
        ASSERT_EQ(flow.step(), Step::results);
        QmlHarness::process(50);
    }

    std::shared_ptr<testing::ManualFlowTimers> timers = std::make_shared<testing::ManualFlowTimers>();
    std::unique_ptr<KestroStore> store;
    OnboardingHandOver handOver;
    OnboardingFlowModel flow;
    QmlHarness harness;
    // Declared last and so destroyed first, before the harness and the flow it shows.
    std::unique_ptr<QObject> window;
};

TEST_F(OnboardingViews, TheWelcomeShowsTheIconAndTheNameReadAsOneLine) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    show();
    auto* icon = shown(QStringLiteral("onboarding.welcome.icon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 148);
    EXPECT_EQ(textOf(QStringLiteral("onboarding.welcome.name")), "Brisklet");
    EXPECT_EQ(textOf(QStringLiteral("onboarding.getStarted")), "Get started");
    auto* button = shown(QStringLiteral("onboarding.getStarted"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->width(), 240);
    // Return is "Get started".
    quickWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(quickWindow()));
    QTest::keyClick(quickWindow(), Qt::Key_Return);
    QmlHarness::process(20);
    EXPECT_EQ(flow.step(), Step::firstScan);
}

TEST_F(OnboardingViews, TheFirstScanListsEachRevealedFindingInARowFiftySixHigh) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    store->setCacheItems({safeCache("com.spotify.client", 3'400'000), safeCache("com.tinyspeck.slackmacgap", 2'000'000),
                          safeCache("com.apple.Music", 900'000), safeCache("org.videolan.vlc", 120'000),
                          safeCache("com.figma.Desktop", 64'000)});
    show();
    runFirstScan();
    // The first finding comes without a pause; four pauses of 0.55 s bring the other four.
    timers->advance(0.55 * 4);
    QmlHarness::process(50);
    auto* list = shown(QStringLiteral("onboarding.firstScan.findings"));
    ASSERT_TRUE(list);
    EXPECT_EQ(flow.itemsFoundLabel(), "Items found, 5");
    // A row's object name ends in the finding's id, here the standardized path of the cache
    // folder.
    auto* row = shown(QStringLiteral("onboarding.finding.") +
                      QString::fromStdString(standardizedPath(caches("com.spotify.client"))));
    ASSERT_TRUE(row);
    // The next test adds this same height to a row's top to find its lower edge.
    EXPECT_EQ(row->height(), 56);
}

// Each finding enters at the end of the list: from the moment it exists,
// nothing of it is drawn above its own slot, so it never covers the first row.
TEST_F(OnboardingViews, ANewFindingIsDrawnOnlyInItsOwnSlotBelowTheOnesBefore) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    std::vector<CacheItem> items;
    // Lowered before each use, giving 3.5, 3.0, 2.5 and 2.0 MB, so no two findings share a size.
    int64_t bytes = 4'000'000;
    for (const char* name : {"com.spotify.client", "com.tinyspeck.slackmacgap", "com.apple.Music", "org.videolan.vlc"})
        items.push_back(safeCache(name, bytes -= 500'000));
    store->setCacheItems(items);
    show();
    runFirstScan();
    // Multiplies the opacity of the item and its ancestors. A hidden ancestor makes the product
    // zero, as then nothing of the item is drawn.
    const auto drawnOpacity = [](QQuickItem* item) {
        double opacity = 1;
        for (auto* level = item; level; level = level->parentItem())
            opacity *= level->isVisible() ? level->opacity() : 0;
        return opacity;
    };
    // Every finding row of the list, by name.
    const auto rows = [&] {
        std::map<QString, QQuickItem*> found;
        auto* list = shown(QStringLiteral("onboarding.firstScan.findings"));
        if (!list) return found;
        // A named function object because the visit calls itself. Rows sit at differing depths
        // below the list, so the whole tree is walked.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QLatin1String("onboarding.finding."))) found[item->objectName()] = item;
            for (auto* child : item->childItems()) visit(child);
        };
        visit(list);
        return found;
    };
    std::map<QString, double> slotTops;
    // Rows revealed so far finish their entrance in real time first; otherwise a position in
    // mid-movement would be taken for the final slot.
    QmlHarness::process(500);
    for (const auto& [name, row] : rows()) slotTops[name] = row->mapToScene(QPointF(0, 0)).y();
    // Starts after the rows already there, since the first scan may have revealed some before this
    // point.
    for (std::size_t revealed = slotTops.size() + 1; revealed <= items.size(); ++revealed) {
        SCOPED_TRACE(revealed);
        timers->advance(0.55);
        double lowestBottom = 0;
        // The lower edge of the last settled row, its top plus 56. Nothing of a new row may be
        // drawn above it.
        for (const auto& [name, top] : slotTops) lowestBottom = std::max(lowestBottom, top + 56);
        // Frame by frame while the row comes in.
        for (int turn = 0; turn < 60; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(8);
            for (const auto& [name, row] : rows()) {
                // A row that is practically transparent covers nothing, so its position does not
                // matter yet.
                if (drawnOpacity(row) < 0.01) continue;
                const double top = row->mapToScene(QPointF(0, 0)).y();
                if (const auto known = slotTops.find(name); known != slotTops.end())
                    EXPECT_NEAR(top, known->second, 0.5) << name.toStdString() << " moved";
                else
                    EXPECT_GE(top, lowestBottom) << name.toStdString() << " drawn over an earlier row";
            }
        }
        const auto now = rows();
        ASSERT_EQ(now.size(), revealed) << "one finding per reveal";
        for (const auto& [name, row] : now) {
            if (slotTops.contains(name)) continue;
            EXPECT_NEAR(drawnOpacity(row), 1.0, 0.01) << "the row has come in";
            // The settled row joins the known slots, and in the next round it must not move
            // either.
            slotTops[name] = row->mapToScene(QPointF(0, 0)).y();
        }
    }
}

// The figure and the buttons that act on it read as one group in the
// middle of the window, with no empty band between them.
TEST_F(OnboardingViews, TheResultsFigureAndItsButtonsAreOneGroupCentredInTheWindow) {
    {
        // Both appearances are pictured by the screenshots of every step.
        AppearanceOverride appearance(QStringLiteral("light"), true);
        store->setCacheItems({safeCache("com.google.Chrome", 3'000'000)});
        show();
        reachResults();
        // Waits out the entrance animations; positions measured during them would not be final.
        QmlHarness::process(600);
        auto* total = shown(QStringLiteral("onboarding.results.total"));
        auto* results = shown(QStringLiteral("onboarding.results"));
        auto* clean = shown(QStringLiteral("onboarding.clean"));
        auto* review = shown(QStringLiteral("onboarding.review"));
        // The positions below are read from these pointers, so a missing item has to end the test
        // here.
        ASSERT_TRUE(total && results && clean && review);
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const double top = sceneRect(total).top();
        const double bottom = sceneRect(review).bottom();
        const double height = quickWindow()->height();
        // Measured from the bottom of the whole results block, which also holds the category rows,
        // to the top of the first button.
        EXPECT_LE(sceneRect(clean).top() - sceneRect(results).bottom(), 80) << "the buttons stay by the figure";
        // The group runs from the top of the total to the bottom of the last button. The height
        // minus that bottom is the room left below it.
        EXPECT_NEAR(top, height - bottom, 48) << "as much room above the group as below it";
        const double centre = quickWindow()->width() / 2;
        EXPECT_NEAR(sceneRect(total).center().x(), centre, 2);
        EXPECT_NEAR(sceneRect(clean).center().x(), centre, 2);
        EXPECT_NEAR(sceneRect(review).center().x(), centre, 2);
        screenshot(QStringLiteral("results-grouped"), QStringLiteral("light"));
    }
}

TEST_F(OnboardingViews, ResultsWithNothingFoundReadZeroBytesWithoutComparisonOrRows) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    show();
    reachResults();
    // With nothing found the amount is still written out, and the button offers to go on instead
    // of moving files.
    EXPECT_EQ(textOf(QStringLiteral("onboarding.results.total")), "0 bytes");
    EXPECT_EQ(textOf(QStringLiteral("onboarding.results.subtitle")), "ready to clean on this computer");
    EXPECT_FALSE(shown(QStringLiteral("onboarding.results.comparison")));
    EXPECT_FALSE(shown(QStringLiteral("onboarding.results.category.appCaches")));
    EXPECT_EQ(textOf(QStringLiteral("onboarding.clean.title")), "Continue");
}

TEST_F(OnboardingViews, ResultsBelowFiveMebibytesHaveNoComparisonAndOnlyBrowserCachesShowOneRow) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    // 3'000'000 bytes lie below the 5'242'880 needed for a comparison. The only folder belongs to
    // a browser, so the row for app caches must be missing.
    store->setCacheItems({safeCache("com.google.Chrome", 3'000'000)});
    show();
    reachResults();
    EXPECT_EQ(textOf(QStringLiteral("onboarding.results.total")), "3 MB");
    EXPECT_FALSE(shown(QStringLiteral("onboarding.results.comparison")));
    EXPECT_TRUE(shown(QStringLiteral("onboarding.results.category.browserCaches")));
    EXPECT_FALSE(shown(QStringLiteral("onboarding.results.category.appCaches")));
    // Without a snapshot the figures follow the store.
    store->setCacheItems({safeCache("com.google.Chrome", 4'000'000)});
    QmlHarness::process(20);
    EXPECT_EQ(textOf(QStringLiteral("onboarding.results.total")), "4 MB");
}

// The flow under the window's sheets, overlays and alerts, as the main
// window lays them out while onboarding runs.
class OnboardingUnderPresentations : public OnboardingViews {
protected:
    void showWithPresentations() {
        QQmlEngine::setObjectOwnership(&flow, QQmlEngine::CppOwnership);
        // The store belongs to the fixture's unique pointer and is handed to QML as well, so it
        // needs the same protection from the engine as the flow.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        // The presentations fill the same area at a higher z, so an alert lies above the flow and
        // takes the clicks meant for what it covers.
        window = harness.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property OnboardingFlowModel flow
    required property QtObject store
    visible: true
    width: 980
    height: 640
    color: AppColors.surfaceBase
    OnboardingFlowView {
        anchors.fill: parent
        flow: window.flow
    }
    CleanupPresentations {
        anchors.fill: parent
        z: 10
        store: window.store
        isLifecycleActive: false
    }
})"),
            {{"flow", QVariant::fromValue(&flow)}, {"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow()));
        QmlHarness::process(50);
    }
    void click(const QString& name) {
        auto* item = shown(name);
        ASSERT_TRUE(item) << name.toStdString();
        // A real click at the item's centre in window coordinates. Unlike calling the model, it
        // fails to act when the button is covered or disabled.
        QTest::mouseClick(quickWindow(), Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
        QmlHarness::process(50);
    }
};

TEST_F(OnboardingUnderPresentations, AFailedCleanupSaysSomethingWentWrongOverTheFlowAndCanBePressedAgain) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    store->setCacheItems({safeCache("com.spotify.client", 3'400'000)});
    showWithPresentations();
    reachResults();
    ASSERT_EQ(textOf(QStringLiteral("onboarding.clean.title")), "Move 3.4 MB to Trash");

    // Makes the deletion itself fail, after the press has been accepted and the run has begun.
    deleter->throws = true;
    click(QStringLiteral("onboarding.clean"));
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return !flow.isResultsCleaning(); }));
    ASSERT_TRUE(store->errorMessage());
    // The alert opens in real time, so it is waited for with the system clock and not by advancing
    // the flow's timers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("alert.error.confirm")) != nullptr; }, 5'000));
    EXPECT_EQ(textOf(QStringLiteral("alert.error.title")), "Something went wrong");
    EXPECT_TRUE(shown(QStringLiteral("onboarding.results"))) << "the alert lies over the flow";
    EXPECT_FALSE(shown(QStringLiteral("onboarding.celebration"))) << "no overlay";
    EXPECT_FALSE(flow.celebration());
    EXPECT_FALSE(flow.resultsSnapshot()) << "the snapshot is dropped";
    EXPECT_EQ(textOf(QStringLiteral("onboarding.clean.title")), "Move 3.4 MB to Trash") << "idle again";
    EXPECT_EQ(flow.step(), Step::results);
    screenshot(QStringLiteral("cleanup-error"), QStringLiteral("light"));

    click(QStringLiteral("alert.error.confirm"));
    // Confirming clears the store's message, and with it the reason for the alert.
    EXPECT_FALSE(store->errorMessage());
    // The alert must be gone before the next click, or it would catch the press meant for the
    // button below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("alert.error.confirm")) == nullptr; }, 5'000));
    deleter->throws = false;
    auto* clean = shown(QStringLiteral("onboarding.clean"));
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->isEnabled());
    click(QStringLiteral("onboarding.clean"));
    EXPECT_TRUE(flow.isResultsCleaning()) << "pressable again";
    // Lets the second cleanup run to its celebration, which shows that the failure left nothing
    // behind that blocks it.
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow.celebration() != nullptr; }));
}

// Every screen of the flow in both appearances, for people to look at.
class OnboardingScreenshots : public OnboardingViews, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnboardingScreenshots, RenderEachStep) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    // Five findings in all: 3.4 + 2.0 + 0.9 + 0.12 GB of caches and 0.7 GB for the tool, well
    // above the limit for the comparison checked below.
    store->setCacheItems({safeCache("com.spotify.client", 3'400'000'000),
                          safeCache("com.tinyspeck.slackmacgap", 2'000'000'000),
                          safeCache("com.apple.Music", 900'000'000), safeCache("org.videolan.vlc", 120'000'000)});
    store->setDevTools({devTool("cargo", {home.path(".cargo/registry")}, 700'000'000)});
    show();
    screenshot(QStringLiteral("welcome"), mode);

    runFirstScan();
    // Two more pauses leave the list partly filled, so the picture shows the scan still under way.
    timers->advance(0.55 * 2);
    QmlHarness::process(50);
    screenshot(QStringLiteral("first-scan"), mode);

    for (int i = 0; i < 40 && flow.step() != Step::results; ++i) timers->advance(0.55);
    ASSERT_EQ(flow.step(), Step::results);
    QmlHarness::process(50);
    EXPECT_TRUE(shown(QStringLiteral("onboarding.results.comparison")));
    // Kept so the same text can be compared once the files have gone.
    const auto totalBefore = textOf(QStringLiteral("onboarding.results.total"));
    screenshot(QStringLiteral("results"), mode);

    flow.startResultsCleanup();
    // Only a short spell of events: the button must have changed its title while the cleanup is
    // still running.
    QmlHarness::process(30);
    EXPECT_EQ(textOf(QStringLiteral("onboarding.clean.title")), "Moving to Trash...");
    auto* review = shown(QStringLiteral("onboarding.review"));
    ASSERT_TRUE(review);
    // Leaving for the review during a running cleanup must not be possible.
    EXPECT_FALSE(review->isEnabled());
    screenshot(QStringLiteral("cleaning"), mode);

    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow.celebration() != nullptr; }));
    // The overlay plays its completion on the system clock.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(QStringLiteral("onboarding.celebration.done")) != nullptr; }, 10'000));
    QmlHarness::process(800);
    EXPECT_EQ(textOf(QStringLiteral("onboarding.celebration.done")), "Done");
    EXPECT_EQ(textOf(QStringLiteral("onboarding.results.total")), totalBefore) << "frozen while the rows leave";
    // The store has nothing left to clean by now, which proves that the total still on screen
    // comes from the snapshot.
    EXPECT_TRUE(store->cacheItems().empty() || store->onboardingResultsSnapshot().totalBytes == 0);
    screenshot(QStringLiteral("overlay"), mode);
}

INSTANTIATE_TEST_SUITE_P(Appearances, OnboardingScreenshots, ::testing::Values("light", "dark"));

// The onboarding celebration on its own, in both appearances.
class OnboardingCelebrationScreens : public ::testing::TestWithParam<const char*> {
protected:
    // Opens the view with only a byte count. The window counts the continue requests in a property
    // that a test can read, and a failed creation gives back null.
    std::unique_ptr<QObject> showCelebration(double bytes) {
        auto made = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property real bytes
    property int continued: 0
    visible: true
    width: 980
    height: 640
    OnboardingCelebrationView {
        anchors.fill: parent
        bytesMovedToTrash: window.bytes
        onContinueRequested: window.continued += 1
    }
})"),
                                   {{"bytes", bytes}});
        if (made) {
            // A non-fatal check, as the fatal ones can only be used in functions that return
            // nothing.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(made.get())));
        }
        return made;
    }
    static QQuickItem* item(QObject* window, const QString& name) {
        return QmlHarness::shownItem(qobject_cast<QQuickWindow*>(window)->contentItem(), name);
    }
    static QString text(QObject* window, const QString& name) {
        auto* found = item(window, name);
        return found ? found->property("text").toString() : QString();
    }
    QmlHarness harness;
};

TEST_P(OnboardingCelebrationScreens, NothingMovedSaysAllSetAndAnAmountRollsUpWithItsReminder) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, false);
    {
        // The inner scope closes this window before the second one opens.
        auto window = showCelebration(0);
        ASSERT_TRUE(window);
        QmlHarness::process(100);
        EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.title")), "You're all set");
        EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.context")),
                  "This computer has a little more breathing room.");
        // With zero bytes there is no amount to show, so the figure, its caption and the reminder
        // about the Trash are all left out.
        EXPECT_FALSE(item(window.get(), QStringLiteral("onboardingCelebration.figure")));
        EXPECT_FALSE(item(window.get(), QStringLiteral("onboardingCelebration.caption")));
        EXPECT_FALSE(item(window.get(), QStringLiteral("onboardingCelebration.reminder")));
        EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.continue")), "Continue");
        QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), onboardingScreenshotFolder(),
                                   QStringLiteral("onboarding-celebration-zero-%1").arg(mode));
        QmlHarness::click(*qobject_cast<QQuickWindow*>(window.get()),
                          *item(window.get(), QStringLiteral("onboardingCelebration.continue")));
        // The button only asks to go on; the surrounding window receives that once per click.
        EXPECT_EQ(window->property("continued").toInt(), 1);
    }
    auto window = showCelebration(6'400'000'000);
    ASSERT_TRUE(window);
    auto* figure = item(window.get(), QStringLiteral("onboardingCelebration.figure"));
    ASSERT_TRUE(figure);
    // The figure counts up in real time, so its final text is read only after a second.
    QmlHarness::process(1000);
    EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.figure")), "6.4 GB");
    EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.caption")), "moved to trash, not yet reclaimed");
    EXPECT_EQ(text(window.get(), QStringLiteral("onboardingCelebration.reminder")),
              "Empty your Trash to reclaim this space.");
    // Only the start of the sentence is checked, so the test does not depend on which comparison
    // is chosen.
    EXPECT_TRUE(text(window.get(), QStringLiteral("onboardingCelebration.context")).startsWith("That's room for "));
    QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), onboardingScreenshotFolder(),
                               QStringLiteral("onboarding-celebration-comparison-%1").arg(mode));
}

// Runs the test once per appearance; the value also becomes part of the screenshot names, which
// keeps the pictures apart.
INSTANTIATE_TEST_SUITE_P(Appearances, OnboardingCelebrationScreens, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::Onboarding
