/*
 * Puts the memory sheet in a real window and checks what reaches the screen: sizes, texts, the
 * quit dialog, reopening and the empty list. A test fills the fake desktop, then calls `show()`,
 * which installs the environment override and after that builds the window. From there it finds
 * items by name, clicks them and pumps events until the expected state appears. The parameterized
 * suite at the end uses the same fixture to save one picture for each state and appearance.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

#include "Views/Memory/MemoryToolsSheetModel.h"
#include "support/EventPump.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "ui/Memory/MemoryFakes.h"

namespace vantorel::memory {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;
using testing::FakeMemoryDesktop;

// Making the path "." creates the folder itself with any missing parents and succeeds if it
// exists, so a first run needs no preparation.
QString memoryScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The memory sheet over a window the size of the main one, reading a fake
// desktop; the window's `sheetShown` opens it and "Done" clears it.
class MemoryToolsSheetViewTest : public ::testing::Test {
public:
    void show() {
        // The override comes before the window because the sheet opens with it and may ask for its
        // environment while being created. The lambda goes to `desktop` at the time of the call.
        override_ =
            std::make_unique<MemoryToolsSheetModel::EnvironmentOverride>([this] { return desktop.environment(); });
        // The window, not the sheet, owns the shown state: a done request is counted and then
        // clears `sheetShown`. The count lets a test tell one request from several.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    property bool sheetShown: true
    property int doneCount: 0
    visible: true
    width: 980
    height: 700
    color: AppColors.surfaceBase
    MemoryToolsSheet {
        shown: window.sheetShown
        onDoneRequested: { window.doneCount += 1; window.sheetShown = false }
    }
})"));
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }
    // The window goes first, so no sheet is left when the override ends. Both resets accept null,
    // so this may run before the first `show()` and more than once.
    void TearDown() override {
        window_.reset();
        override_.reset();
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* item(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    // The marker stands in for an item that is not on screen, so a comparison fails readably and a
    // wait can poll a text before its item exists.
    QString text(const QString& name) {
        auto* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<not shown>");
    }
    bool waitFor(const std::function<bool()>& done) { return fixtures::pumpEventsUntil(done); }
    // The item is looked up at each click, so no pointer is kept across event pumping that may
    // delete it.
    void click(const QString& name) {
        auto* found = item(name);
        ASSERT_TRUE(found) << name.toStdString();
        QmlHarness::click(*window(), *found);
    }

    // Public because the screenshot samples reach it through a reference to the base fixture,
    // which protected access would not allow.
    FakeMemoryDesktop desktop;

private:
    // Members are destroyed in reverse order: window, override, harness, then the desktop they
    // read.
    QmlHarness harness_;
    std::unique_ptr<MemoryToolsSheetModel::EnvironmentOverride> override_;
    std::unique_ptr<QObject> window_;
};

TEST_F(MemoryToolsSheetViewTest, TheSheetIsLaidOutAtItsFixedSizesAndItsListScrolls) {
    // Thirty apps, pids 100 to 129, are enough to overflow the list's fixed height.
    for (int pid = 100; pid < 130; ++pid) desktop.app(pid, "App " + std::to_string(pid));
    show();
    auto* sheet = item(QStringLiteral("memoryToolsSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_DOUBLE_EQ(sheet->width(), 590);
    auto* content = item(QStringLiteral("memoryTools.content"));
    ASSERT_TRUE(content);
    // The content's origin in the sheet's coordinates is its left and top margin; the width of 590
    // - 50 = 540 below then proves the right one equal.
    const QPointF inset = content->mapToItem(sheet, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(inset.x(), 25);
    EXPECT_DOUBLE_EQ(inset.y(), 25);
    EXPECT_DOUBLE_EQ(content->width(), 590 - 2 * 25);
    EXPECT_DOUBLE_EQ(content->property("spacing").toDouble(), 16);

    auto* list = item(QStringLiteral("memoryTools.apps"));
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(list->height(), 175);
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 30; }));
    QmlHarness::process(50);
    EXPECT_GT(list->property("contentHeight").toDouble(), 175);
    list->setProperty("contentY", 200);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 200);
}

TEST_F(MemoryToolsSheetViewTest, TheFiguresShowAsTheTableGivesThem) {
    show();
    EXPECT_EQ(text("memoryTools.title"), "RAM Booster");
    EXPECT_EQ(text("memoryTools.figure.0.label"), "Physical memory");
    EXPECT_EQ(text("memoryTools.figure.1.label"), "Free pages");
    EXPECT_EQ(text("memoryTools.figure.2.label"), "Compressed");
    // The expectation uses the model's own formatter, so it pins the amount, 16384 kB or 16777216
    // bytes, and not the wording.
    EXPECT_EQ(text("memoryTools.figure.0.value"), MemoryToolsModel::byteText(16384ULL * 1024));
    EXPECT_FALSE(item(QStringLiteral("memoryTools.message")));
}

TEST_F(MemoryToolsSheetViewTest, QuitAsksInADialogOverTheSheetAndReturnIsDone) {
    desktop.app(50, "Zed");
    show();
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryTools.app.50.quit")) != nullptr; }));
    EXPECT_EQ(text("memoryTools.app.50.name"), "Zed");

    click(QStringLiteral("memoryTools.app.50.quit"));
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("alert.memoryQuit")) != nullptr; }));
    EXPECT_EQ(text("alert.memoryQuit.title"), "Quit this app?");
    EXPECT_EQ(text("alert.memoryQuit.message"), "Zed");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("alert.memoryQuit")) == nullptr; }));
    // No message after Escape: cancelling the dialog must not report a request.
    EXPECT_FALSE(item(QStringLiteral("memoryTools.message")));
    ASSERT_TRUE(item(QStringLiteral("memoryToolsSheet"))) << "Escape in the dialog leaves the sheet";

    click(QStringLiteral("memoryTools.app.50.quit"));
    click(QStringLiteral("alert.memoryQuit.confirm"));
    ASSERT_TRUE(waitFor([&] { return text("memoryTools.message") == "Quit requested for Zed."; }));
    // Exactly one entry, so the attempt cancelled with Escape left no request behind.
    EXPECT_EQ(desktop.state().quitRequests, std::vector<std::int32_t>{50});
    // The test ends the fake app itself, and the row must then go without a click on refresh.
    desktop.exit(50);
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryTools.app.50.quit")) == nullptr; }));

    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryToolsSheet")) == nullptr; }));
    EXPECT_EQ(window()->property("doneCount").toInt(), 1);
}

TEST_F(MemoryToolsSheetViewTest, EachOpeningStartsAfresh) {
    desktop.app(60, "Zed");
    show();
    click(QStringLiteral("memoryTools.clearCache"));
    // Read without waiting: the message has to be there once the click returns.
    EXPECT_EQ(text("memoryTools.message"), QString::fromUtf8("Brisklet\u2019s RAM cache cleared."));
    EXPECT_EQ(desktop.state().clears, 1);
    click(QStringLiteral("memoryTools.done"));
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryToolsSheet")) == nullptr; }));

    // Taken after the sheet has closed, so any further read belongs to the second opening.
    const int reads = desktop.state().figureReads;
    window()->setProperty("sheetShown", true);
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryToolsSheet")) != nullptr; }));
    EXPECT_GT(desktop.state().figureReads, reads) << "the figures are read afresh";
    EXPECT_FALSE(item(QStringLiteral("memoryTools.message")));
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("memoryTools.app.60.quit")) != nullptr; }));
}

TEST_F(MemoryToolsSheetViewTest, AnEmptyListSaysSoAndTheTextLeavesWithTheFirstApp) {
    show();
    auto* list = item(QStringLiteral("memoryTools.apps"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] {
        return text(QStringLiteral("memoryTools.appsPlaceholder")) == "No other apps are running.";
    })) << text(QStringLiteral("memoryTools.appsPlaceholder")).toStdString();
    EXPECT_EQ(list->property("count").toInt(), 0);

    // The new app is picked up through the refresh button, while `list` stays the same item
    // throughout.
    desktop.app(70, "Firefox");
    click(QStringLiteral("memoryTools.refresh"));
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 1; }));
    QmlHarness::process(50);
    EXPECT_FALSE(item(QStringLiteral("memoryTools.appsPlaceholder"))) << "no text over a listed app";
}

class MemoryToolsSheetScreenshots : public MemoryToolsSheetViewTest,
                                    public ::testing::WithParamInterface<const char*> {};

TEST_P(MemoryToolsSheetScreenshots, RenderEachStateOfTheSheet) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    // `before` fills the desktop ahead of `show()`; `after` acts on the open sheet, for states
    // that need a click.
    struct Sample {
        const char* name;
        std::function<void(MemoryToolsSheetScreenshots&)> before;
        std::function<void(MemoryToolsSheetScreenshots&)> after;
    };
    const auto someApps = [](MemoryToolsSheetScreenshots& test) {
        test.desktop.app(70, "Firefox");
        test.desktop.app(71, "gedit");
        test.desktop.app(72, std::nullopt);
    };
    // Calling an empty std::function throws, so a do-nothing one lets the loop call both steps
    // unconditionally.
    const auto nothing = [](MemoryToolsSheetScreenshots&) {};
    const Sample samples[] = {
        {"memory-three-figures", someApps, nothing},
        {"memory-two-figures",
         [&](MemoryToolsSheetScreenshots& test) {
             someApps(test);
             test.desktop.setTable("MemTotal: 16384 kB\nMemFree: 2048 kB\n");
         },
         nothing},
        {"memory-empty-list", nothing, nothing},
        {"memory-long-list",
         [](MemoryToolsSheetScreenshots& test) {
             for (int pid = 100; pid < 124; ++pid) test.desktop.app(pid, "Application number " + std::to_string(pid));
         },
         nothing},
        {"memory-status-line", someApps,
         [](MemoryToolsSheetScreenshots& test) { test.click(QStringLiteral("memoryTools.clearCache")); }},
        {"memory-confirmation", someApps,
         [](MemoryToolsSheetScreenshots& test) { test.click(QStringLiteral("memoryTools.app.70.quit")); }},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The previous sample's window and override must be gone before the desktop they read is
        // replaced.
        TearDown();
        desktop = FakeMemoryDesktop();
        sample.before(*this);
        show();
        const int apps = static_cast<int>(desktop.state().processes.size());
        auto* list = item(QStringLiteral("memoryTools.apps"));
        ASSERT_TRUE(list);
        // The rows must be in place before `after` runs, since one sample clicks the quit button
        // of app 70.
        ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == apps; }));
        QmlHarness::process(50);
        sample.after(*this);
        QmlHarness::process(400);
        QmlHarness::saveScreenshot(*window(), memoryScreenshotFolder(), QString::fromLatin1(sample.name) + "-" + mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, MemoryToolsSheetScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::memory
