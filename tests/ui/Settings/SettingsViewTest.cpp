/*
 * Drives the settings tab through a real QML window and checks what it displays, what its controls
 * write and which access states it can draw. A test takes the fixture's services, adjusts them if
 * needed, and hands them to show(), which builds the view model first and the window over it
 * second. Clicks then go in through object names, and results are read back from the stores, the
 * probe or the properties of the visible items. The probe can be held, which freezes an access
 * check midway so that the in-between state can be examined. The parameterized suite at the end
 * reuses the same path to save pictures.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "ui/KitFixtures.h"
#include "ui/Settings/SettingsFixture.h"

namespace vantorel::settings {
namespace {

// The tab in a window of the main window's detail size, over a view model of
// the test's stores.
class SettingsViewTest : public SettingsTest {
protected:
    void TearDown() override {
        window_.reset();  // before the view model and the stores it reads
        model_.reset();
        SettingsTest::TearDown();
    }

    // Can be called again within one test, as the screenshot loop does: the old window goes before
    // model_ is replaced, because its QML is bound to the old view model. The stores are attached
    // before the window exists, so the first bindings already read real values.
    void show(SettingsViewModel::Services over, int height = 1500) {
        window_.reset();
        model_ = std::make_unique<SettingsViewModel>(std::move(over));
        model_->setStore(store.get());
        model_->setStartup(startup.get());
        // The unique_ptr owns the view model. Without this call the QML engine could claim the
        // object once it reaches JavaScript, and it would then be deleted twice.
        QQmlEngine::setObjectOwnership(model_.get(), QQmlEngine::CppOwnership);
        // The view model is a required property, so it has to arrive with the initial properties;
        // setting it after creation would be too late and the window would not be created.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property SettingsViewModel viewModel
    visible: true
    color: AppColors.surfaceBase
    SettingsView {
        anchors.fill: parent
        viewModel: window.viewModel
    }
})"),
                                  {{"viewModel", QVariant::fromValue(static_cast<QObject*>(model_.get()))},
                                   {"width", 760},
                                   {"height", height}});
        // The ASSERT macros return from the enclosing function without a value, which is why this
        // helper and click() return void.
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(100);
    }
    void show() { show(services()); }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    // Null when no such item is shown, so tests use the result both to reach an item and to prove
    // that it is absent.
    QQuickItem* shown(const QString& name) { return fixtures::QmlHarness::shownItem(window()->contentItem(), name); }
    void click(const QString& name) {
        QQuickItem* item = shown(name);
        ASSERT_TRUE(item) << name.toStdString();
        fixtures::QmlHarness::click(*window(), *item);
    }
    // Collects texts depth first over the visual tree, repeats included. Any item with a valid
    // "text" property counts, so button labels are found as well as plain text. Items under a
    // hidden parent report themselves as not visible, so their texts stay out even though the walk
    // still enters them.
    QStringList shownTexts() {
        QStringList texts;
        // A std::function rather than auto, because the lambda has to call itself by name.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->isVisible() && item->property("text").isValid()) texts << item->property("text").toString();
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window()->contentItem());
        return texts;
    }

    std::unique_ptr<SettingsViewModel> model_;

private:
    fixtures::QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

TEST_F(SettingsViewTest, ShowsTheFixedTextsOfItsCards) {
    show();
    const auto texts = shownTexts();
    // QStringList::contains compares whole strings, so these must match an item's full text, down
    // to the final full stop.
    for (const char* text :
         {"Cleaning", "Review before cleaning",
          "Brisklet asks you to confirm before moving selected items to the Trash.",
          "The next Large Files scan uses this minimum size.", "Scheduled cleaning", "Clean safe items on a schedule",
          "Appearance", "Start-up", "Show Brisklet in the system tray", "Open at login", "Hide from the task bar",
          "Background helpers", "Secure removal helper", "Offer to clean up after deleted apps", "Developer",
          "Projects count as stale after", "Privacy", "File scans and protection checks run on this computer."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // The cards keep their order: the project's own between cleaning and access.
    const QStringList order{"settings.cleaning", "settings.schedule",  "settings.appearance", "settings.startup",
                            "settings.helpers",  "settings.developer", "settings.privacy"};
    // Starts below zero so that a first card at y = 0 still passes the strict comparison.
    qreal previous = -1;
    for (const auto& name : order) {
        QQuickItem* card = shown(name);
        ASSERT_TRUE(card) << name.toStdString();
        // Scene coordinates make the cards comparable whatever item each one is nested in.
        const qreal y = card->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(y, previous) << name.toStdString();
        previous = y;
    }
    // A system with no setting that gates the protected folders has no
    // access to speak of.
    EXPECT_FALSE(shown(QStringLiteral("settings.access"))) << "a card about a gate this system does not have";
    EXPECT_FALSE(shown(QStringLiteral("settings.access.open"))) << "a button that would open nothing";
    // Here contains() is the QString one and looks for a substring, so the phrase is ruled out
    // inside longer sentences too.
    for (const auto& text : texts) EXPECT_FALSE(text.contains(QLatin1String("Full Disk Access"))) << text.toStdString();
}

TEST_F(SettingsViewTest, ShowingTheTabStartsOneCheck) {
    probe->hold();
    // Calls are counted from this baseline, so any made during fixture setup do not disturb the
    // test.
    const int before = probe->calls();
    auto gated = services();
    // An opener that does nothing is enough to make the access card appear; compare the first
    // test, where the card is absent without one.
    gated.openFullDiskAccessSettings = [] {};
    show(gated);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe->calls() == before + 1; }, 3000));
    QQuickItem* check = shown(QStringLiteral("settings.access.check"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->property("text").toString(), "Checking…");
    EXPECT_FALSE(check->isEnabled());

    probe->release(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isEnabled(); }, 3000));
    // Still one more than the baseline: finishing the check must not start another.
    EXPECT_EQ(probe->calls(), before + 1);
    EXPECT_EQ(check->property("text").toString(), "Check Access Again");
    EXPECT_EQ(shown(QStringLiteral("settings.access.status"))->property("text").toString(), "Access not detected");
    EXPECT_TRUE(shown(QStringLiteral("settings.access.hint")));
}

TEST_F(SettingsViewTest, ClicksWriteThroughTheStoresAndTheControlsReadThemBack) {
    show();
    click(QStringLiteral("settings.size.1024"));
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 1024);
    EXPECT_TRUE(shown(QStringLiteral("settings.size.1024"))->property("checked").toBool());
    EXPECT_FALSE(shown(QStringLiteral("settings.size.100"))->property("checked").toBool());

    // Frequencies wait for the schedule to be on.
    click(QStringLiteral("settings.schedule.frequency.weekly"));
    // The click on a disabled schedule changed nothing. The same click after switching the
    // schedule on stores "weekly".
    EXPECT_EQ(defaults->stringValue("scheduledClean.frequency"), "monthly");
    click(QStringLiteral("settings.schedule.enabled"));
    click(QStringLiteral("settings.schedule.frequency.weekly"));
    EXPECT_EQ(defaults->boolValue("scheduledClean.enabled"), true);
    EXPECT_EQ(defaults->stringValue("scheduledClean.frequency"), "weekly");
    // The amount belongs to the custom frequency alone, so it is absent for "weekly" and appears
    // after the next click.
    EXPECT_FALSE(shown(QStringLiteral("settings.schedule.amount")));
    click(QStringLiteral("settings.schedule.frequency.custom"));
    EXPECT_TRUE(shown(QStringLiteral("settings.schedule.amount")));

    // Login waits for the tray; a refused removal leaves the tray switch on.
    EXPECT_FALSE(shown(QStringLiteral("settings.startup.login"))->isEnabled());
    click(QStringLiteral("settings.startup.tray"));
    click(QStringLiteral("settings.startup.login"));
    EXPECT_TRUE(loginItem->registered);
    // Switching the tray off also has to remove the login item. While removal is refused the
    // switch must stay on, or the app would open at login with no tray icon; once removal works,
    // the same click clears both switches.
    loginItem->refusesRemoval = true;
    click(QStringLiteral("settings.startup.tray"));
    EXPECT_TRUE(shown(QStringLiteral("settings.startup.tray"))->property("checked").toBool());
    loginItem->refusesRemoval = false;
    click(QStringLiteral("settings.startup.tray"));
    EXPECT_FALSE(shown(QStringLiteral("settings.startup.tray"))->property("checked").toBool());
    EXPECT_FALSE(shown(QStringLiteral("settings.startup.login"))->property("checked").toBool());

    click(QStringLiteral("settings.appearance.light"));
    EXPECT_EQ(defaults->stringValue("appearance.mode"), "light");
    click(QStringLiteral("settings.staleness.0"));
    EXPECT_EQ(defaults->integerValue("devTools.stalenessThreshold"), 0);
}

TEST_F(SettingsViewTest, OffersTheOpenButtonWhereAnOpenerExists) {
    int opened = 0;
    auto over = services();
    over.openFullDiskAccessSettings = [&] { ++opened; };
    show(over);
    click(QStringLiteral("settings.access.open"));
    EXPECT_EQ(opened, 1);
}

// ---- Screenshots ---------------------------------------------------------------------------

class SettingsScreenshots : public SettingsViewTest, public ::testing::WithParamInterface<const char*> {};

// Three samples in two appearances give six pictures, named like "settings-checking-light".
TEST_P(SettingsScreenshots, RenderGrantedNotGrantedAndChecking) {
    const QString mode = QString::fromLatin1(GetParam());
    fixtures::AppearanceOverride appearance(mode, true);
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // mkpath(".") creates the folder itself, with any missing parents, and succeeds if it already
    // exists.
    folder.mkpath(QStringLiteral("."));
    struct Sample {
        const char* name;
        bool granted;
        bool holdsCheck;
    };
    // Checking first, while the store still holds the granted answer.
    for (const auto& sample : {Sample{"settings-checking", true, true}, Sample{"settings-granted", true, false},
                               Sample{"settings-not-granted", false, false}}) {
        SCOPED_TRACE(sample.name);
        probe->setGranted(sample.granted);
        if (sample.holdsCheck) probe->hold();
        auto over = services();
        over.openFullDiskAccessSettings = [] {};
        show(over);
        // Waits for opposite things: for the held sample until the check is running, for the other
        // two until it has finished, so that the picture shows a settled state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model_->isChecking() == sample.holdsCheck; }, 3000));
        fixtures::QmlHarness::process(300);
        fixtures::QmlHarness::saveScreenshot(*window(), folder.absolutePath(),
                                             QStringLiteral("%1-%2").arg(QString::fromLatin1(sample.name), mode));
        // Ends the held check before the next round replaces the view model. The picture is
        // already saved by then, so the answer given here cannot alter it.
        probe->release(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model_->isChecking(); }, 3000));
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::settings
