#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "App/Shell/KestroApp.h"
#include "App/Shell/WindowServices.h"
#include "Services/Store/KestroStore.h"
#include "Theme/Palette.h"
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
    MainWindowTest() {
        savedProbe_ = CleaningQuitGuard::isCleaningActive();
        CleaningQuitGuard::isCleaningActive() = [this] { return cleaning; };
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        auto sources = ScanSources::live();
        sources.fullDiskAccess = [] { return true; };
        dependencies.scanSources = sources;
        store = std::make_unique<KestroStore>(std::move(dependencies));

        auto appParts = parts(*store);
        appParts.applyAppearance = [this](const QString& mode) { appliedModes << mode; };
        appParts.exit = [this] { ++exits; };
        app = std::make_unique<KestroApp>(std::move(appParts));
    }
    ~MainWindowTest() override { CleaningQuitGuard::isCleaningActive() = savedProbe_; }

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

TEST_F(MainWindowTest, OpensAt980By700WithAFixedWidthAndAMinimumHeightOf600) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->property("width").toInt(), 980);
    EXPECT_EQ(window->property("height").toInt(), 700);
    EXPECT_EQ(window->property("minimumWidth").toInt(), 980);
    EXPECT_EQ(window->property("maximumWidth").toInt(), 980);
    EXPECT_EQ(window->property("minimumHeight").toInt(), 600);
    EXPECT_TRUE(window->objectName().startsWith(QLatin1String(mainWindowPrefix)));
    EXPECT_TRUE(windows.state(reinterpret_cast<WindowId>(qobject_cast<QWindow*>(window.get()))).isMainWindow);
}

TEST_F(MainWindowTest, TheTrayIconFollowsTheMenuBarIconSetting) {
    auto extra = harness->createType(QStringLiteral("MenuBarExtra"));
    ASSERT_TRUE(extra);
    QmlHarness::process();
    auto* tray = extra->findChild<QObject*>(QStringLiteral("trayIcon"));
    ASSERT_TRUE(tray);
    for (const bool shown : {!app->showsMenuBarIcon(), app->showsMenuBarIcon()}) {
        app->setShowsMenuBarIcon(shown);
        QmlHarness::process();
        EXPECT_EQ(tray->property("visible").toBool(), shown);
    }
}

TEST_F(MainWindowTest, AppliesTheDarkAppearanceWhenItAppearsAndEndsTheLaunchIntro) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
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
        if (!menu->inherits("QQuickMenu")) continue;
        const QString title = menu->property("title").toString();
        titles << title;
        const int count = menu->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
            auto* action = item ? item->property("action").value<QObject*>() : nullptr;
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
                QmlHarness::process(50);
                EXPECT_LE(named->mapToScene(QPointF(named->width(), 0)).x() + 16, shown->mapToScene(QPointF(0, 0)).x())
                    << "the title and its shortcut stand apart";
            }
        }
    }
    EXPECT_EQ(titles, (QStringList{"Brisklet", "File", "Edit", "View"}));
    EXPECT_EQ(items["File"], QStringList{"Scan Everything|Ctrl+Shift+R|on"});
    EXPECT_EQ(items["Edit"], QStringList{"Find|Ctrl+F|off"});
    EXPECT_EQ(items["View"].size(), 5);
    EXPECT_EQ(items["View"].value(0), "Overview|Ctrl+1|off") << "tabs wait for onboarding";
    EXPECT_EQ(items["Brisklet"].value(2), "Quit Brisklet|Ctrl+Q|on");
}

TEST_F(MainWindowTest, TheMenuBarAndItsMenusFollowTheAppearance) {
    for (const auto scheme : {theme::ColorScheme::light, theme::ColorScheme::dark}) {
        const bool dark = scheme == theme::ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        fixtures::AppearanceOverride appearance(QString::fromLatin1(dark ? "dark" : "light"), true);
        auto window = makeWindow();
        ASSERT_TRUE(window);
        auto* menuBar = window->property("menuBar").value<QQuickItem*>();
        ASSERT_TRUE(menuBar);
        auto* background = menuBar->property("background").value<QQuickItem*>();
        ASSERT_TRUE(background);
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
        EXPECT_EQ(menus, 4);
        // A picture of the open File menu over the window.
        for (auto* menu : menuBar->findChildren<QObject*>())
            if (menu->inherits("QQuickMenu") && menu->property("title").toString() == "File")
                QMetaObject::invokeMethod(menu, "open");
        QmlHarness::process(300);
        QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                                   QStringLiteral("main-window-menu-%1").arg(QLatin1String(dark ? "dark" : "light")));
    }
}

TEST_F(MainWindowTest, TheQuitQuestionKeepsCleaningOrQuits) {
    auto window = makeWindow();
    ASSERT_TRUE(window);
    auto* question = window->findChild<QObject*>(QStringLiteral("quitQuestion"));
    ASSERT_TRUE(question);
    cleaning = true;

    app->requestTermination();
    QmlHarness::process(50);
    EXPECT_TRUE(question->property("visible").toBool());
    QMetaObject::invokeMethod(question, "reject");
    QmlHarness::process(50);
    EXPECT_FALSE(app->isQuitQuestionPresented());
    EXPECT_EQ(exits, 0);

    app->requestTermination();
    QmlHarness::process(50);
    QMetaObject::invokeMethod(question, "accept");
    QmlHarness::process(50);
    EXPECT_EQ(exits, 1);
}
