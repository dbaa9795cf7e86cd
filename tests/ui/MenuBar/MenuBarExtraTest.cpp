#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlListReference>
#include <QQuickWindow>
#include <QSignalSpy>

#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/KestroApp.h"
#include "Services/Store/KestroStore.h"
#include "support/QmlHarness.h"
#include "Views/Kit/Strings.h"
#include "ui/ShellAppFixture.h"

namespace vantorel::menubar {
namespace {

using fixtures::QmlHarness;

// The tray entry as the application makes it, over an application object
// of in-memory defaults whose quitting is counted, not done.
class MenuBarExtraTest : public ::testing::Test, protected fixtures::ShellAppFixture {
protected:
    MenuBarExtraTest() {
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        store = std::make_unique<KestroStore>(std::move(dependencies));
        auto appParts = parts(*store);
        appParts.exit = [this] { ++exits; };
        app = std::make_unique<KestroApp>(std::move(appParts));
        extra = harness->createType(QStringLiteral("MenuBarExtra"));
        QmlHarness::process();
    }

    QQuickWindow* panel() const { return qvariant_cast<QQuickWindow*>(extra->property("panelWindow")); }
    QObject* tray() const { return extra->findChild<QObject*>(QStringLiteral("trayIcon")); }
    void clickIcon() { QMetaObject::invokeMethod(extra.get(), "togglePanel"); }
    static bool waitFor(const std::function<bool()>& done) {
        for (int round = 0; round < 600 && !done(); ++round) QmlHarness::process(50);
        return done();
    }

    std::unique_ptr<KestroStore> store;
    std::unique_ptr<KestroApp> app;
    int exits = 0;
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
    std::unique_ptr<QObject> extra;
};

TEST_F(MenuBarExtraTest, ThePanelIsNoMainWindowAndHidingItOnLostActivationNeverQuits) {
    ASSERT_TRUE(extra);
    QQuickWindow* window = panel();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), "menuBarPanel");
    EXPECT_FALSE(MainWindowLocator::isAppWindow(*window));
    EXPECT_EQ(window->width(), 240);
    for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint})
        EXPECT_TRUE(window->flags().testFlag(flag)) << flag;

    QSignalSpy lastClosed(qGuiApp, &QGuiApplication::lastWindowClosed);
    clickIcon();
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->isActive(); }));

    // Another window takes the activation: the panel hides, and the
    // application, with no other window, goes on.
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    other.hide();
    QmlHarness::process(100);
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_EQ(exits, 0);

    // A later click opens it again (the click that took the activation
    // away, if it came at once, would not).
    ASSERT_TRUE(waitFor([&] {
        if (!window->isVisible()) clickIcon();
        return window->isVisible();
    }));
    // At once, before the showing has gone round the event loop.
    clickIcon();
    EXPECT_FALSE(window->isVisible()) << "a click on a shown panel hides it";
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_EQ(exits, 0);
}

TEST_F(MenuBarExtraTest, TheContextMenuLeadsWithTheDisabledStatusLineThenTheFourRows) {
    ASSERT_TRUE(tray());
    auto* menu = qvariant_cast<QObject*>(tray()->property("menu"));
    ASSERT_TRUE(menu);
    QStringList texts;
    QList<bool> enabled;
    QQmlListReference items(menu, "items");
    ASSERT_TRUE(items.isValid());
    for (qsizetype k = 0; k < items.count(); ++k) {
        QObject* item = items.at(k);
        if (item->property("separator").toBool()) {
            texts << QStringLiteral("—");
            enabled << true;
            continue;
        }
        texts << item->property("text").toString();
        enabled << item->property("enabled").toBool();
    }
    // Nothing scanned yet: the line is a checking phrase, and only opening
    // and quitting can be chosen.
    ASSERT_EQ(texts.size(), 6) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts[0].endsWith(QChar(0x2026))) << texts[0].toStdString();
    // A desktop menu reads a single "&" as a mnemonic mark ("Scan Caches
    // _Developer Tools"): the doubled one shows as the "&" itself.
    EXPECT_EQ(texts.mid(1), (QStringList{QStringLiteral("—"), "Clean Safe Files", "Scan Caches && Developer Tools",
                                         "Open Brisklet", "Quit"}));
    EXPECT_EQ(kit::Strings::menuEntryText(QStringLiteral("A & B && C")), "A && B &&&& C");
    EXPECT_EQ(enabled, (QList<bool>{false, true, false, false, true, true}));
}

// Shown as the application starts or switched on later, the tray icon has
// its picture before the desktop is asked to show it.
TEST_F(MenuBarExtraTest, TheTrayIconHasItsPictureWheneverItIsShown) {
    static QStringList printed;
    printed.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { printed << message; });
    app->setShowsMenuBarIcon(true);
    auto shownAtStart = harness->createType(QStringLiteral("MenuBarExtra"));
    QmlHarness::process();
    for (const bool shown : {false, true}) {
        app->setShowsMenuBarIcon(shown);
        QmlHarness::process();
    }
    qInstallMessageHandler(previous);

    ASSERT_TRUE(shownAtStart);
    auto* icon = shownAtStart->findChild<QObject*>(QStringLiteral("trayIcon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->property("visible").toBool());
    for (const auto& message : printed)
        EXPECT_FALSE(message.contains(QLatin1String("QSystemTrayIcon"))) << message.toStdString();
}

}  // namespace
}  // namespace vantorel::menubar
