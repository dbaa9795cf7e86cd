/*
 * Opens the real main window over a generated demo home and uses it by mouse and keyboard. The
 * fixture points the platform roots at that home, builds the stores on live scan sources and hands
 * them to the app; each case then creates the QML type "Main" and waits for its content. Items are
 * found by object name in the visual tree. Scans, page building and the intro go on while events
 * are pumped, so the cases wait for conditions with time limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "support/DemoHome.h"
#include "support/QmlHarness.h"
#include "support/TempHome.h"
#include "ui/ShellAppFixture.h"

namespace vantorel {
namespace {

using fixtures::QmlHarness;

// Depth first, returning the first match. It follows visual children, so an item held outside the
// given tree is not found, and a null root gives null.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// Every item named `name` at or below `root`.
QList<QQuickItem*> allItems(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    if (!root) return found;
    if (root->objectName() == name) found << root;
    // Goes on below a match, unlike findItem, so nested and repeated items are all collected,
    // parents before their children.
    for (auto* child : root->childItems()) found << allItems(child, name);
    return found;
}

template <typename Predicate>
bool pumpUntil(Predicate done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // Tests the condition before the clock, so a condition that already holds succeeds even with a
    // limit of 0. The clock is read between rounds of events, so a slow round can overrun the
    // limit.
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QmlHarness::process(20);
    }
    return true;
}

// The application window over the demo machine, as `scripts/run --demo`
// opens it: live scanners, Full Disk Access granted, and a window that is
// not under a test host, so its start-up work runs.
class MainWindowContentTest : public ::testing::Test, protected fixtures::ShellAppFixture {
protected:
    MainWindowContentTest() {
        // The order matters: the demo home must exist and be the current root before the scan
        // sources and stores below are made, so that whatever asks for the current roots gets the
        // demo folders and not those of the machine.
        fixtures::DemoHome::build(home.base(), std::chrono::system_clock::now());
        demoRoots = PlatformRoots::underFolder(home.base(), fixtures::DemoHome::homeFolder(home.base()));
        PlatformRoots::setCurrent(demoRoots);

        // A returning user: the window opens on its content after the intro.
        defaults->set("hasCompletedOnboarding", true);
        defaults->set("startup.showMenuBarIcon", false);
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        auto sources = ScanSources::live();
        // Both access probes are fixed to yes, so the result does not depend on the rights of the
        // account running the tests.
        sources.fullDiskAccess = [] { return true; };
        dependencies.scanSources = sources;
        dependencies.liveFullDiskAccessProbe = [] { return true; };
        store = std::make_unique<KestroStore>(std::move(dependencies));
        disk = std::make_unique<DiskSummaryStore>();
        // The Trash is measured with the default function on the demo folder, so its size comes
        // from files on disk.
        trash = std::make_unique<TrashStore>(std::vector{demoRoots.home / ".local/share/Trash/files"},
                                             TrashReadings::defaultMeasureSizes, TrashStore::Options{});

        // Starts from the fixture's usual parts and replaces those that matter here. The stores
        // are passed as plain pointers and stay owned by this class.
        auto appParts = parts(*store);
        appParts.diskStore = disk.get();
        appParts.trashStore = trash.get();
        // Not a test host: the window runs its start-up work.
        appParts.environment = {};
        app = std::make_unique<KestroApp>(std::move(appParts));
    }
    ~MainWindowContentTest() override {
        // The window goes before the harness that created it, and before the app and stores its
        // items show.
        window.reset();
        // Let the launch scans end before the store goes.
        store->stopScans();
        // Needs both tests, as a full scan can be flagged while the queue is empty. The result is
        // not checked: after 30 seconds the teardown goes on anyway.
        pumpUntil([this] { return store->scanQueue() == ScanQueueState{} && !store->isScanningAll(); }, 30'000);
        harness.reset();
    }

    // Looks the item up afresh on each call, because pages are replaced as the user moves about.
    // With no window yet the cast gives null, and so does this.
    QQuickItem* item(const QString& name) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        return quickWindow ? findItem(quickWindow->contentItem(), name) : nullptr;
    }
    // Not a test host: the launch intro plays first, then the content shows.
    bool waitForContent() {
        // The App Caches row stands for the whole content: once it can be found, the intro has
        // given way.
        return pumpUntil([this] { return item(QStringLiteral("nav.appCaches")) != nullptr; }, 10'000);
    }
    void click(const QString& name) {
        auto* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        // The click goes to the window at the item's centre, as a user's would. An unscaled item
        // of 200 by 40 at scene position (10, 100) is clicked at (110, 120).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(qobject_cast<QQuickWindow*>(window.get()), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // Lets the click's handlers and bindings run before the caller looks at the result.
        QmlHarness::process(50);
    }

    // The order of the members is the reverse of their destruction: the app goes before the Trash,
    // disk and main stores it points to, and the temporary home goes last.
    fixtures::TempHome home;
    PlatformRoots demoRoots;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<DiskSummaryStore> disk;
    std::unique_ptr<TrashStore> trash;
    std::unique_ptr<KestroApp> app;
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
    std::unique_ptr<QObject> window;
};

TEST_F(MainWindowContentTest, TheLaunchScanPutsASizeOnTheAppCachesRow) {
    window = harness->createType(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    // Looked for before the first wait, while the intro is still on screen.
    EXPECT_TRUE(item(QStringLiteral("launchIntro")));
    ASSERT_TRUE(waitForContent());
    EXPECT_FALSE(item(QStringLiteral("onboarding")));
    for (const auto* name : {"nav.overview", "nav.appCaches", "nav.largeFiles", "nav.settings", "nav.ramTools",
                             "header.secondaryButton", "header.primaryButton", "trashCard"})
        EXPECT_TRUE(item(name)) << name;

    // The row may exist before it has a size, so the accessory must be found, visible and not
    // empty.
    const auto sizeShown = [this] {
        auto* accessory = item(QStringLiteral("navAccessory.appCaches"));
        return accessory && accessory->isVisible() && !accessory->property("text").toString().isEmpty();
    };
    ASSERT_TRUE(pumpUntil(sizeShown, 60'000));
    // The size is whatever the live scan found, so the check is on the unit's last letter, which
    // KB, MB and GB share.
    EXPECT_TRUE(item(QStringLiteral("navAccessory.appCaches"))->property("text").toString().endsWith("B"));

    // Pictures for people to look at.
    QDir().mkpath(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    // For the picture's sake, so a queue that is still busy after 30 seconds does not fail the
    // case.
    pumpUntil([this] { return store->scanQueue() == ScanQueueState{}; }, 30'000);
    QmlHarness::process(800);
    const QImage overview = quickWindow->grabWindow();
    ASSERT_FALSE(overview.isNull());
    EXPECT_TRUE(overview.save(QStringLiteral(VANTOREL_SCREENSHOTS_DIR "/main-window-overview.png")));

    // The click has to reach the store's selected tab, and the page header has to follow the
    // store.
    click(QStringLiteral("nav.appCaches"));
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::appCaches);
    auto* title = item(QStringLiteral("pageHeader"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("title").toString(), "App Caches");
    QmlHarness::process(300);
    EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(VANTOREL_SCREENSHOTS_DIR "/main-window-app-caches.png")));
}

TEST_F(MainWindowContentTest, CtrlRPressesTheScanButtonOfThePage) {
    // Set before the window is created, so it opens on App Caches, whose header holds the scan
    // button in question.
    store->setSelectedTab(KestroStore::Tab::appCaches);
    window = harness->createType(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(waitForContent());
    // The launch scans must be over first: look() below would take one of them for the scan
    // started by the key.
    ASSERT_TRUE(
        pumpUntil([this] { return store->scanQueue() == ScanQueueState{} && !store->isScanningAll(); }, 60'000));
    // The window needs to be active for the key press to reach its shortcuts.
    quickWindow->requestActivate();
    QmlHarness::process(50);
    // The scan the key starts is seen as it starts: an optimized build may
    // finish it before any later look at the queue.
    bool started = false;
    // Remembers a start once seen, even if the scan ends right after. The step may be running,
    // queued or already flagged as scanning, and any of these counts.
    const auto look = [&] {
        started = started || store->scanQueue().active == ScanStep::cachesAndDevTools ||
                  store->scanQueue().isQueued(ScanStep::cachesAndDevTools) || store->isScanningGeneral();
    };
    QObject::connect(store.get(), &KestroStore::scanQueueChanged, quickWindow, look);
    QObject::connect(store.get(), &KestroStore::isScanningGeneralChanged, quickWindow, look);
    // Pressed after the signals are connected, so a change made while the key is being handled is
    // noticed too.
    QTest::keyClick(quickWindow, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return started; }, 10'000));
}

TEST_F(MainWindowContentTest, EveryPageIsBuiltAheadOfItsClickAndAppearsOnlyOnceShown) {
    window = harness->createType(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForContent());
    auto* body = item(QStringLiteral("tabBody"));
    ASSERT_TRUE(body);
    const auto builtAhead = [&] { return body->property("isBuiltAhead").toBool(); };
    ASSERT_TRUE(pumpUntil(builtAhead, 120'000));

    // Pages built ahead wait under the body's holder, out of the window.
    auto* holder = body->property("holder").value<QQuickItem*>();
    ASSERT_TRUE(holder);
    // Searches both trees, as a waiting page is not among the window's items. An item reachable
    // from both the body and the holder is listed once.
    const auto heroes = [&] {
        QList<QQuickItem*> found;
        for (auto* root : {body, holder})
            for (auto* hero : allItems(root, QStringLiteral("overview.storageHero")))
                if (!found.contains(hero)) found << hero;
        return found;
    };
    // A summary plays its entrance when its page shows, never while the
    // page waits unseen.
    const auto expectEntranceOnlyWhereShown = [&](const std::string& where) {
        for (auto* hero : heroes())
            EXPECT_EQ(hero->property("heroVisible").toBool(), hero->window() != nullptr) << where;
    };

    // Each row in an order where no row shows the page of the row before
    // it, back to the page the window opened on.
    const struct {
        const char* row;
        const char* view;
    } visits[] = {
        {"nav.appCaches", "appCachesView"},         {"shortcut.storage", "overviewView"},
        {"nav.browserCaches", "browserCachesView"}, {"nav.devTools", "devToolsView"},
        {"shortcut.privacy", "browserCachesView"},  {"nav.largeFiles", "largeFilesView"},
        {"nav.uninstaller", "uninstallView"},       {"shortcut.duplicates", "largeFilesView"},
        {"nav.protection", "protectionView"},       {"nav.settings", "settingsView"},
        {"nav.overview", "overviewView"},
    };
    expectEntranceOnlyWhereShown("at launch");
    for (const auto& visit : visits) {
        // Leaving a page starts building again, so each click waits for that to end; a click that
        // came sooner could have to build its page itself.
        ASSERT_TRUE(pumpUntil(builtAhead, 120'000)) << visit.row;
        click(QString::fromLatin1(visit.row));
        // The search starts at the window's content, so finding the view shows that it has moved
        // out of the holder.
        auto* view = item(QString::fromLatin1(visit.view));
        ASSERT_TRUE(view) << visit.row;
        EXPECT_TRUE(view->isVisible()) << visit.row;
        // Compared with 0 and not with the previous value, so one page built on a click fails this
        // visit.
        EXPECT_EQ(body->property("pagesBuiltOnClick").toInt(), 0) << visit.row;
        expectEntranceOnlyWhereShown(visit.row);
        // The Overview left is built again, and waits unseen.
        if (std::string_view(visit.row) == "nav.appCaches") {
            ASSERT_TRUE(pumpUntil(builtAhead, 120'000));
            EXPECT_TRUE(std::ranges::any_of(heroes(), [](auto* hero) { return !hero->window(); }));
            expectEntranceOnlyWhereShown("with the Overview built ahead");
        }
    }
    // The last visit returned to the Overview, so one summary must be on screen. This also shows
    // that heroes() finds something, since the entrance check passes on an empty list.
    EXPECT_TRUE(std::ranges::any_of(heroes(), [](auto* hero) { return hero->window(); }));
}

}  // namespace
}  // namespace vantorel
