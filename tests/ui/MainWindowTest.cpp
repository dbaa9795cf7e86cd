/*
 * Drives the QML main window, its menus, the tray icon, the quit question and the way out of
 * onboarding, all bound to a real application object. The fixture builds the store, then the
 * application over it, and sends appearance changes and exits into fields that the tests read
 * back. Tests create a QML type through the harness, change something through the application
 * object, a method call or simulated input, and let events run before they look at properties.
 * That pause matters because bindings, popups and frames settle in the event loop and not inside
 * the call that caused them.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <cstdio>
#include <QTest>

#include "App/Shell/KestroApp.h"
#include "App/Shell/WindowServices.h"
#include "Services/Store/KestroStore.h"
#include "Theme/Palette.h"
#include "support/EventPump.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "ui/ShellAppFixture.h"

using namespace vantorel;
using vantorel::fixtures::QmlHarness;

namespace {

// The application object the window binds to, over in-memory defaults and
// stand-in services, with quitting recorded instead of done.
class MainWindowTest : public ::testing::Test, protected fixtures::ShellAppFixture {
protected:
    // The cleaning probe is a function shared beyond this fixture and reached by reference, so the
    // old one is kept before it is replaced. The new one reads the cleaning field, which lets a
    // test switch cleaning on at any point after construction.
    MainWindowTest() {
        savedProbe_ = CleaningQuitGuard::isCleaningActive();
        CleaningQuitGuard::isCleaningActive() = [this] { return cleaning; };
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        auto sources = ScanSources::live();
        // The other sources stay live; this answer is fixed so that the result does not hang on
        // the permissions of the machine.
        sources.fullDiskAccess = [] { return true; };
        dependencies.scanSources = sources;
        store = std::make_unique<KestroStore>(std::move(dependencies));

        // The parts refer to the store, so the store has to exist by now and has to outlive the
        // application object.
        auto appParts = parts(*store);
        appParts.applyAppearance = [this](const QString& mode) { appliedModes << mode; };
        appParts.exit = [this] { ++exits; };
        app = std::make_unique<KestroApp>(std::move(appParts));
    }
    // The body runs before the members are destroyed, so the probe that captured this fixture is
    // gone while the field it reads still exists.
    ~MainWindowTest() override { CleaningQuitGuard::isCleaningActive() = savedProbe_; }

    // The caller owns the window. As a local of the test body it is destroyed before the fixture,
    // and so before the engine that made it.
    std::unique_ptr<QObject> makeWindow() {
        auto window = harness->createType(QStringLiteral("Main"));
        QmlHarness::process();
        return window;
    }

    std::unique_ptr<KestroStore> store;
    std::unique_ptr<KestroApp> app;
    QStringList appliedModes;
    bool cleaning = false;
    int exits = 0;
    // Last, so the window's engine goes before the application object.
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();

private:
    std::function<bool()> savedProbe_;
};

}  // namespace

// Equal minimum and maximum widths of 980 are what fix the width, while the height opens at 700
// and may shrink to 600.
TEST_F(MainWindowTest, OpensAt980By700WithAFixedWidthAndAMinimumHeightOf600) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->property("width").toInt(), 980);
    EXPECT_EQ(window->property("height").toInt(), 700);
    EXPECT_EQ(window->property("minimumWidth").toInt(), 980);
    EXPECT_EQ(window->property("maximumWidth").toInt(), 980);
    EXPECT_EQ(window->property("minimumHeight").toInt(), 600);
    EXPECT_TRUE(window->objectName().startsWith(QLatin1String(mainWindowPrefix)));
    // The window services are keyed by the address of the QWindow, so the object is cast to that
    // type before the address becomes an id.
    EXPECT_TRUE(windows.state(reinterpret_cast<WindowId>(qobject_cast<QWindow*>(window.get()))).isMainWindow);
}

TEST_F(MainWindowTest, TheTrayIconFollowsTheMenuBarIconSetting) {
    auto extra = harness->createType(QStringLiteral("MenuBarExtra"));
    ASSERT_TRUE(extra);
    QmlHarness::process();
    auto* tray = extra->findChild<QObject*>(QStringLiteral("trayIcon"));
    ASSERT_TRUE(tray);
    // Both values are worked out before the first turn. If the icon starts shown, the loop runs
    // with false and then true, so the tray has to follow a change each way and the setting ends
    // where it began.
    for (const bool shown : {!app->showsMenuBarIcon(), app->showsMenuBarIcon()}) {
        app->setShowsMenuBarIcon(shown);
        QmlHarness::process();
        EXPECT_EQ(tray->property("visible").toBool(), shown);
    }
}

TEST_F(MainWindowTest, AppliesTheDarkAppearanceWhenItAppearsAndEndsTheLaunchIntro) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    // Comparing the whole list also proves that the mode was applied once, not merely that dark
    // was among the modes.
    EXPECT_EQ(appliedModes, QStringList{"dark"});
    EXPECT_FALSE(app->showsLaunchIntro());
}

TEST_F(MainWindowTest, TheMenusCarryTheCommandTableWithItsShortcuts) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    auto* menuBar = window->property("menuBar").value<QObject*>();
    ASSERT_TRUE(menuBar);
    QStringList titles;
    QMap<QString, QStringList> items;
    for (auto* menu : menuBar->findChildren<QObject*>()) {
        // The search goes through all descendants, so the menus are picked out by class name,
        // which needs no private Qt header.
        if (!menu->inherits("QQuickMenu")) continue;
        const QString title = menu->property("title").toString();
        titles << title;
        const int count = menu->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            // Stays null if the call fails, and the lines below treat a null item as an entry with
            // nothing to check.
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
            auto* action = item ? item->property("action").value<QObject*>() : nullptr;
            // An entry without an action adds nothing here, so the positions checked at the end
            // count actions and not rows of the menu.
            if (action)
                items[title] << action->property("text").toString() + "|" + action->property("shortcut").toString() +
                                    "|" + (action->property("enabled").toBool() ? "on" : "off");
            // The entry shows the shortcut it carries.
            auto* shown = item ? item->findChild<QQuickItem*>(QStringLiteral("menuEntryShortcut")) : nullptr;
            if (action && !action->property("shortcut").toString().isEmpty()) {
                ASSERT_TRUE(shown) << action->property("text").toString().toStdString();
                EXPECT_EQ(shown->property("text").toString(), action->property("shortcut").toString());
                auto* named = item->findChild<QQuickItem*>(QStringLiteral("menuEntryTitle"));
                ASSERT_TRUE(named);
                // Lets the layout settle, since the next check compares positions in the scene.
                QmlHarness::process(50);
                // The right edge of the title plus a gap of 16 may not pass the left edge of the
                // shortcut: a title that ends at 120 needs its shortcut to start at 136 or later.
                EXPECT_LE(named->mapToScene(QPointF(named->width(), 0)).x() + 16, shown->mapToScene(QPointF(0, 0)).x())
                    << "the title and its shortcut stand apart";
            }
        }
    }
    EXPECT_EQ(titles, (QStringList{"Brisklet", "File", "Edit", "View"}));
    EXPECT_EQ(items["File"], QStringList{"Scan Everything|Ctrl+Shift+R|on"});
    EXPECT_EQ(items["Edit"], QStringList{"Find|Ctrl+F|off"});
    EXPECT_EQ(items["View"].size(), 5);
    // Reading with value() gives an empty string when the list is too short, so a missing entry
    // fails the comparison instead of stopping the run.
    EXPECT_EQ(items["View"].value(0), "Overview|Ctrl+1|off") << "tabs wait for onboarding";
    EXPECT_EQ(items["Brisklet"].value(2), "Quit Brisklet|Ctrl+Q|on");
}

TEST_F(MainWindowTest, TheMenuBarAndItsMenusFollowTheAppearance) {
    for (const auto scheme : {theme::ColorScheme::light, theme::ColorScheme::dark}) {
        const bool dark = scheme == theme::ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared before the window, so the appearance is in force while the window is built and
        // is lifted after the window has gone, at the end of each turn.
        fixtures::AppearanceOverride appearance(QString::fromLatin1(dark ? "dark" : "light"), true);
        auto window = makeWindow();
        ASSERT_TRUE(window);
        auto* menuBar = window->property("menuBar").value<QQuickItem*>();
        ASSERT_TRUE(menuBar);
        auto* background = menuBar->property("background").value<QQuickItem*>();
        ASSERT_TRUE(background);
        // The expected colours come from the palette itself, so a changed palette value needs no
        // change here; what is tested is that the menus use these roles.
        const QColor surface = theme::resolve(*theme::paletteColor("surfaceBase"), scheme);
        const QColor text = theme::resolve(*theme::paletteColor("textPrimary"), scheme);
        EXPECT_EQ(background->property("color").value<QColor>(), surface) << "the bar on the window's own surface";
        int menus = 0;
        for (auto* menu : menuBar->findChildren<QObject*>()) {
            if (!menu->inherits("QQuickMenu")) continue;
            ++menus;
            auto* palette = menu->property("palette").value<QObject*>();
            ASSERT_TRUE(palette);
            EXPECT_EQ(palette->property("windowText").value<QColor>(), text);
            EXPECT_EQ(palette->property("text").value<QColor>(), text);
            EXPECT_EQ(palette->property("highlight").value<QColor>(),
                      theme::resolve(*theme::paletteColor("fillSecondary"), scheme));
        }
        // Without this count the loop above would pass even if it had found no menu at all.
        EXPECT_EQ(menus, 4);
        // A picture of the open File menu over the window.
        for (auto* menu : menuBar->findChildren<QObject*>())
            if (menu->inherits("QQuickMenu") && menu->property("title").toString() == "File")
                QMetaObject::invokeMethod(menu, "open");
        QmlHarness::process(300);
        // The picture is saved for people to look at; the test compares nothing with it.
        QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                                   QStringLiteral("main-window-menu-%1").arg(QLatin1String(dark ? "dark" : "light")));
    }
}

TEST_F(MainWindowTest, TheQuitQuestionKeepsCleaningOrQuits) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    auto* question = window->findChild<QObject*>(QStringLiteral("quitQuestion"));
    ASSERT_TRUE(question);
    // With cleaning active, a request to terminate has to raise the question instead of exiting.
    cleaning = true;

    app->requestTermination();
    QmlHarness::process(50);
    EXPECT_TRUE(question->property("visible").toBool());
    // Answers the dialog by method name, so the test does not depend on where its buttons are.
    QMetaObject::invokeMethod(question, "reject");
    QmlHarness::process(50);
    EXPECT_FALSE(app->isQuitQuestionPresented());
    EXPECT_EQ(exits, 0);

    // Asking a second time also shows that the first refusal left nothing behind that would block
    // a new request.
    app->requestTermination();
    QmlHarness::process(50);
    QMetaObject::invokeMethod(question, "accept");
    QmlHarness::process(50);
    // The exit lands in the fixture's counter, which is why the test process goes on after an
    // accepted quit.
    EXPECT_EQ(exits, 1);
}

namespace {

// Finds a title of the bar by its shown text. The result is null when no entry has that text, so a
// caller that uses it unchecked relies on the title being there.
QQuickItem* menuBarEntry(QQuickItem& menuBar, const QString& title) {
    const int count = menuBar.property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(&menuBar, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        if (entry && entry->property("text").toString() == title) return entry;
    }
    return nullptr;
}

// A null entry and an entry without a menu both count as closed. The opened property turns true
// once the opening transition is over, so callers let events run after a click before they ask.
bool menuOpened(QQuickItem* entry) {
    auto* menu = entry ? entry->property("menu").value<QObject*>() : nullptr;
    return menu && menu->property("opened").toBool();
}

}  // namespace

// A menu closed by Escape under the pointer leaves the bar at rest: its
// title is no longer highlighted and the next click on any title opens it.
TEST_F(MainWindowTest, AMenuClosedByEscapeLeavesTheBarReadyForTheNextClick) {
    auto object = makeWindow();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->requestActivate();
    // Keyboard focus inside the window needs the window to be active, and the Escape key below
    // depends on that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* menuBar = window->property("menuBar").value<QQuickItem*>();
    ASSERT_TRUE(menuBar);
    const auto clickTitle = [&](const QString& title) {
        QQuickItem* entry = menuBarEntry(*menuBar, title);
        if (!entry) return;
        const QPoint centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
        // The pointer moves to the title before it presses, as a real mouse would, so hovering
        // comes before the click.
        QTest::mouseMove(window, centre);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        QmlHarness::process(200);
    };
    // The offscreen platform reports no pointer: the titles follow it as on a
    // desktop with a mouse.
    for (const char* title : {"Brisklet", "File", "Edit", "View"})
        menuBarEntry(*menuBar, QString::fromLatin1(title))->setProperty("hoverEnabled", true);
    // The two turns cover a click on the same title again and a click on its neighbour.
    for (const char* next : {"File", "Edit"}) {
        SCOPED_TRACE(next);
        clickTitle(QStringLiteral("File"));
        QQuickItem* file = menuBarEntry(*menuBar, QStringLiteral("File"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(menuOpened(file)) << "a click on a title opens its menu";
        // The pointer rests on the title while the menu is open.
        const QPoint onTitle = file->mapToScene(QPointF(file->width() / 2 + 2, file->height() / 2)).toPoint();
        // This point lies 2 to the right of the centre that was clicked, so the pointer really
        // moves while it stays on the title.
        QTest::mouseMove(window, onTitle);
        QmlHarness::process(100);
        QTest::keyClick(window, Qt::Key_Escape);
        QmlHarness::process(300);
        EXPECT_FALSE(menuOpened(file));
        for (const char* title : {"Brisklet", "File", "Edit", "View"})
            EXPECT_FALSE(menuBarEntry(*menuBar, QString::fromLatin1(title))->property("highlighted").toBool())
                << title << " stays highlighted";
        clickTitle(QString::fromLatin1(next));
        QQuickItem* opened = menuBarEntry(*menuBar, QString::fromLatin1(next));
        EXPECT_TRUE(menuOpened(opened)) << "the next click opens " << next;
        // Closes the menu again, so that the next turn starts from a bar at rest.
        QTest::keyClick(window, Qt::Key_Escape);
        QmlHarness::process(300);
    }
}

// "Done" on onboarding's celebration leaves for the window's content: the
// flow's fade shows on the next frame, and the content is built behind it,
// a piece per frame, not before the fade can start.
TEST_F(MainWindowTest, LeavingOnboardingFadesAtOnceAndBuildsTheContentBehindTheFade) {
    auto object = makeWindow();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    // As the application's engine does for its windows.
    harness->engine().setIncubationController(window->incubationController());
    auto* onboarding = QmlHarness::shownItem(window->contentItem(), QStringLiteral("onboarding"));
    ASSERT_TRUE(onboarding) << "a fresh install starts in onboarding";
    auto* flow = onboarding->property("flow").value<QObject*>();
    auto* loader = window->findChild<QQuickItem*>(QStringLiteral("contentLoader"));
    ASSERT_TRUE(flow);
    ASSERT_TRUE(loader);
    // A precondition: had the content been there already, its absence at the first faded frame
    // would prove nothing.
    ASSERT_FALSE(loader->property("item").value<QObject*>());
    QmlHarness::process(100);

    QElapsedTimer clock;
    qint64 firstChange = -1;
    bool contentAtFirstChange = true;
    // Runs after each presented frame and records the first one in which onboarding is less than
    // fully opaque; the starting value of -1 means none yet. Passing the window as context runs
    // the handler on the window's thread, even where another thread renders.
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstChange >= 0 || onboarding->opacity() >= 1) return;
        firstChange = clock.elapsed();
        contentAtFirstChange = loader->property("item").value<QObject*>() != nullptr;
    });
    clock.start();
    // What "Done" runs once the cleanup's celebration is over.
    QMetaObject::invokeMethod(flow, "exitAfterLookDeeper");
    // The call above runs directly on this thread, so this is the time the click itself would hold
    // up the interface.
    const qint64 handled = clock.elapsed();
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return firstChange >= 0; })) << "the flow never faded";
    EXPECT_FALSE(contentAtFirstChange) << "the content was built before the fade's first frame";
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return loader->property("item").value<QObject*>() != nullptr; }))
        << "the content is built behind the fade";
    // The handler writes to local variables that end before the window does, so it must not
    // outlive these checks.
    QObject::disconnect(connection);
    std::printf("onboarding exit: the click handled in %lld ms, first visible change after %lld ms\n",
                static_cast<long long>(handled), static_cast<long long>(firstChange));
    // The controller belongs to the window, while the engine lives on in the harness. Clearing it
    // here keeps the engine from holding a pointer to a destroyed window.
    harness->engine().setIncubationController(nullptr);
}
