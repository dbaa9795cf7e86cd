/*
 * Tests the menu-bar panel's model, then its icon and placement helpers, and last its QML content
 * in pictures. `start()` chains a fake store, a `MenuBarModel` and the panel model; helpers then
 * bring that chain into a state by setting the store's answer and opening the gate its work waits
 * at. Time moves by hand: the clock gives a result its age, while the timers make ticks fire, so a
 * text that ages on screen needs the clock advanced first and the timers after it. The panel model
 * asks to be hidden by a signal, and whoever shows it must answer with `setPanelShown(false)`.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "Services/MenuBar/State/FakeMenuStore.h"
#include "Services/MenuBar/State/MenuBarModel.h"
#include "Utilities/Formatting.h"
#include "Views/MenuBar/MenuBarPanelModel.h"
#include "support/ManualClock.h"
#include "support/ManualTimers.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::menubar {
namespace {

using namespace std::chrono_literals;
using testing::FakeMenuStore;
using testing::FakePower;
using testing::summaryOf;

// Expected texts go through the shared formatter, so the tests pin which byte count is shown and
// not how it is written.
QString menuBarBytes(std::int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

// The panel over a menu-bar model on a fake store. The model and the panel
// have timers of their own, so a test can tell the panel's apart.
class MenuBarPanelModelTest : public ::testing::Test {
public:
    void SetUp() override { start(); }
    void TearDown() override { releaseStore(); }

    // Lets work still held in the fake store run out before the store is dropped. The gates are
    // opened over several rounds because work let through one may come to wait at another.
    void releaseStore() {
        for (int round = 0; round < 5; ++round) {
            store->scanGate.open();
            store->settleGate.open();
            store->cleanGate.open();
        }
    }
    // A new store, model and panel.
    void start() {
        // There is no store yet on the first call, from `SetUp`; later calls come from tests that
        // need a fresh chain.
        if (store) releaseStore();
        // The panel holds a plain pointer to the model, so it has to go first.
        panel.reset();
        model.reset();
        store = std::make_shared<FakeMenuStore>();
        modelTimers = std::make_shared<fixtures::ManualTimers>();
        panelTimers = std::make_shared<fixtures::ManualTimers>();
        model = std::make_unique<MenuBarModel>(MenuBarModel::Parts{.bindStore = {},
                                                                   .notifier = {},
                                                                   .timers = modelTimers,
                                                                   .power = std::make_shared<FakePower>(),
                                                                   .clock = clock});
        // The callbacks use the fixture's fields when they are called: a test that wants another
        // first phrase sets `nextRandomPhrase` and then calls `start()`. Revealing and quitting
        // are counted, so nothing here ends the test program.
        panel = std::make_unique<MenuBarPanelModel>(
            MenuBarPanelModel::Parts{.timers = panelTimers,
                                     .clock = clock,
                                     .randomPhrase = [this] { return nextRandomPhrase; },
                                     .revealWindow = [this] { ++reveals; },
                                     .requestTermination = [this] { ++terminations; }});
        // The fixture keeps ownership of the model; the panel just borrows it.
        panel->setModel(model.get());
    }

    // Attached with the launch scan, which ends with `bytes` safe.
    void attachWithResult(int64_t bytes) {
        // Attaching starts a scan that waits at the gate. The result is set before the gate opens,
        // so the scan finds it when it ends, and it is dated now, so its age starts at zero.
        model->attach(store, true);
        store->haveResult(bytes, clock->now());
        store->scanGate.open();
    }
    // A clean of 1 KB and 2 KB under way, 1 KB moved.
    void cleanHalfway() {
        attachWithResult(3000);
        store->offer({1000, 2000});
        // The summary's 3500 bytes differ from the 3000 offered on purpose: the text after the
        // clean then shows which of the two it was taken from.
        store->cleanSummary = summaryOf(2, 3500);
        ASSERT_TRUE(model->clean());
        // One item of 1000 bytes out of 1000 + 2000 gives the bar a fraction of 1/3. The model
        // learns of it by polling, hence the advance of one poll interval, and the clean gate
        // stays shut to keep the clean under way.
        store->progress->ingest(DeletionProgressEvent::itemFinished(1000));
        modelTimers->advance(MenuBarModel::progressPoll);
    }
    void cleanDone() {
        cleanHalfway();
        // Nothing is left to offer once the clean ends, so the cleaned state has no further clean
        // to allow.
        store->offer({});
        store->cleanGate.open();
    }

    // One clock serves the whole test and is not set back by `start()`; results are dated from its
    // current time.
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<FakeMenuStore> store;
    std::shared_ptr<fixtures::ManualTimers> modelTimers;
    std::shared_ptr<fixtures::ManualTimers> panelTimers;
    // Declared before the panel, and so destroyed after it.
    std::unique_ptr<MenuBarModel> model;
    std::unique_ptr<MenuBarPanelModel> panel;
    int nextRandomPhrase = 3;
    int reveals = 0;
    int terminations = 0;
};

TEST_F(MenuBarPanelModelTest, EachStateHasItsStatusLineAndRows) {
    // A null `reach` means the state comes from attaching with `result` bytes: 0 gives "clear",
    // 5'400'000 gives "ready". "checking" is the state before anything is attached, so its result
    // is not used.
    const struct {
        const char* state;
        void (MenuBarPanelModelTest::*reach)();
        int64_t result;
        QString title;
        QString figure;
        QString progress;
        double fraction;
        bool showsAgo;
        double opacity;
        bool canClean;
        bool canScan;
    } cases[] = {
        {"checking", nullptr, 0, "", "", "", 0, false, 0.78, false, false},
        {"clear", nullptr, 0, "You're all clear", "", "", 0, true, 0.78, false, true},
        {"ready", nullptr, 5'400'000, "", menuBarBytes(5'400'000), "", 0, true, 1.0, true, true},
        {"cleaning", &MenuBarPanelModelTest::cleanHalfway, 0, "Cleaning\u2026", "",
         "Moved " + menuBarBytes(1000) + " of " + menuBarBytes(3000) + " to trash", 1.0 / 3, false, 1.0, false, false},
        {"cleaned", &MenuBarPanelModelTest::cleanDone, 0, "Moved " + menuBarBytes(3500) + " to trash", "", "", 0, false,
         0.78, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        start();
        // "checking" is told apart by its name, since its result of 0 is the same as that of
        // "clear".
        if (c.reach)
            (this->*c.reach)();
        else if (QLatin1String(c.state) != QLatin1String("checking"))
            attachWithResult(c.result);
        ASSERT_EQ(panel->state(), c.state);
        EXPECT_EQ(panel->title(), c.title);
        EXPECT_EQ(panel->figure(), c.figure);
        EXPECT_EQ(panel->progressText(), c.progress);
        EXPECT_DOUBLE_EQ(panel->barFraction(), c.fraction);
        EXPECT_EQ(panel->showsAgo(), c.showsAgo);
        EXPECT_DOUBLE_EQ(panel->statusOpacity(), c.opacity);
        EXPECT_EQ(panel->canClean(), c.canClean);
        EXPECT_EQ(panel->canScan(), c.canScan);
    }
    EXPECT_EQ(MenuBarPanelModel::figureSuffix(), " to clean");
}

TEST_F(MenuBarPanelModelTest, TheBarIsEmptyForAnEmptyTotalAndFullPastIt) {
    // A total of 0 must give 0 whatever was cleaned, with no division by it, and 9 of 4 stops at 1
    // where the plain quotient would be 2.25.
    const struct {
        double cleaned;
        double total;
        double fraction;
    } cases[] = {{0, 0, 0}, {500, 0, 0}, {1, 4, 0.25}, {4, 4, 1}, {9, 4, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MenuBarPanelModel::barFractionOf(c.cleaned, c.total), c.fraction)
            << c.cleaned << " of " << c.total;
}

TEST_F(MenuBarPanelModelTest, ThePhraseStartsAtRandomAndCyclesOnlyWhileThePanelShows) {
    const auto phrases = MenuBarModel::checkingPhrases();
    ASSERT_EQ(phrases.size(), 8);
    for (const auto& phrase : phrases) EXPECT_TRUE(phrase.endsWith(QChar(0x2026))) << phrase.toStdString();
    // With eight phrases, 7 is the last index, so the first tick has to wrap round to the start of
    // the list.
    nextRandomPhrase = 7;
    start();
    EXPECT_EQ(panel->phrase(), "Lifting the rug\u2026");
    panelTimers->advance(5s);
    EXPECT_EQ(panel->phrase(), "Lifting the rug\u2026") << "still while hidden";
    // A hidden panel keeps no timer at all, rather than one whose ticks are ignored.
    EXPECT_EQ(panelTimers->liveCount(), 0);

    panel->setPanelShown(true);
    // Stopping 1 ms short and then adding it pins the change to exactly one tick.
    panelTimers->advance(MenuBarPanelModel::phraseTick - 1ms);
    EXPECT_EQ(panel->phrase(), "Lifting the rug\u2026");
    panelTimers->advance(1ms);
    EXPECT_EQ(panel->phrase(), "Pondering\u2026");
    panelTimers->advance(MenuBarPanelModel::phraseTick);
    EXPECT_EQ(panel->phrase(), "Rummaging\u2026");

    panel->setPanelShown(false);
    EXPECT_EQ(panelTimers->liveCount(), 0);
    panelTimers->advance(10s);
    // Hiding keeps the phrase reached so far; it does not go back to the first.
    EXPECT_EQ(panel->phrase(), "Rummaging\u2026");
}

TEST_F(MenuBarPanelModelTest, TheAgoTextTicksEachSecondOnlyWhileThePanelShows) {
    attachWithResult(0);
    // Nine seconds is the last whole second that still reads "just now"; the next one starts the
    // count at "10s ago".
    clock->advance(9s);
    panel->setPanelShown(true);
    EXPECT_EQ(panel->agoText(), "just now");
    clock->advance(1s);
    // The clock has already moved to 10 s, but the text changes when the panel's own timer fires.
    panelTimers->advance(MenuBarPanelModel::agoTick);
    EXPECT_EQ(panel->agoText(), "10s ago");

    panel->setPanelShown(false);
    EXPECT_EQ(panelTimers->liveCount(), 0);
    // The age grows to 10 + 20 = 30 seconds while the text stands still. Showing the panel
    // recomputes it at once, without waiting for a tick.
    clock->advance(20s);
    panelTimers->advance(20s);
    EXPECT_EQ(panel->agoText(), "10s ago") << "not recomputed while hidden";
    panel->setPanelShown(true);
    EXPECT_EQ(panel->agoText(), "30s ago");
}

TEST_F(MenuBarPanelModelTest, EachShowingIsOneOpeningOfTheMenu) {
    // A deferred launch scan runs at the first opening, and a result over an
    // hour old is refreshed at the next: two openings, two effects.
    model->attach(store, false);
    // Counts changes of visibility: shown, hidden and shown again make the 3 checked at the end.
    QSignalSpy visible(model.get(), &MenuBarModel::panelVisibleChanged);
    panel->setPanelShown(true);
    EXPECT_TRUE(model->isPanelVisible());
    EXPECT_EQ(store->scans.size(), 1u);
    store->haveResult(0, clock->now());
    store->scanGate.open();
    ASSERT_EQ(panel->state(), "clear");

    // 61 minutes takes the result past the hour. The panel must be hidden before it is shown
    // again, because the refresh belongs to an opening and not to the passing of time; the count
    // is still 0 in between.
    clock->advance(61min);
    panel->setPanelShown(false);
    EXPECT_FALSE(model->isPanelVisible());
    EXPECT_EQ(store->forcedRequests, 0);
    panel->setPanelShown(true);
    EXPECT_EQ(store->forcedRequests, 1);
    EXPECT_EQ(visible.count(), 3);
}

TEST_F(MenuBarPanelModelTest, TheRowsActOnTheModelAndTheShell) {
    attachWithResult(4096);
    QSignalSpy hides(panel.get(), &MenuBarPanelModel::hideRequested);
    panel->scan();
    // The first scan came from attaching, the second from the row.
    EXPECT_EQ(store->scans.size(), 2u);
    // The second scan waits at the gate again, so the panel is busy until the result is renewed
    // and the gate opened below.
    EXPECT_FALSE(panel->canClean()) << "scanning";
    panel->clean();
    EXPECT_EQ(store->cleans, 0) << "disabled rows do nothing";
    store->haveResult(4096, clock->now());
    store->scanGate.open();
    ASSERT_TRUE(panel->canClean());
    store->offer({4096});
    panel->clean();
    EXPECT_EQ(store->cleans, 1);
    // Scanning and cleaning leave the panel open so that their progress can be watched; opening
    // the window and quitting each ask once for it to hide.
    EXPECT_EQ(hides.count(), 0);

    panel->openWindow();
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(hides.count(), 1);
    panel->quit();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(hides.count(), 2);
}

// What the panel window does with the model's decisions: it shows when a
// click says so and hides when the model asks.
TEST_F(MenuBarPanelModelTest, ClosingOnLostActivationHoldsWhateverOrderTheClickAndTheActivationArriveIn) {
    using Settle = std::chrono::milliseconds;
    // The desktop may deliver the icon's click before, during or after the loss of activation, so
    // the cases replay these steps in different orders. The duration in each pair counts for
    // `Wait` alone.
    enum Step { Click, Activate, Deactivate, Wait };
    // In the last case the loss lasts for the settling time, so the panel hides, once. The first
    // click after that is taken for the one that caused the loss and is swallowed; the second
    // click opens the panel, which leaves it shown with one hide.
    const struct {
        const char* name;
        std::vector<std::pair<Step, Settle>> steps;
        bool shownAfter;
        int hides;
    } cases[] = {
        {"a click elsewhere closes the panel once the loss lasts",
         {{Activate, {}}, {Deactivate, {}}, {Wait, MenuBarPanelModel::deactivationSettle}},
         false,
         1},
        {"a loss that is soon undone leaves it open",
         {{Activate, {}}, {Deactivate, {}}, {Activate, {}}, {Wait, 10s}},
         true,
         0},
        {"a loss before the panel was ever active leaves it open", {{Deactivate, {}}, {Wait, 10s}}, true, 0},
        {"the icon's click arriving before the loss closes it once",
         {{Activate, {}}, {Click, {}}, {Deactivate, {}}, {Wait, 10s}},
         false,
         1},
        {"the icon's click arriving while the loss settles closes it once",
         {{Activate, {}}, {Deactivate, {}}, {Click, {}}, {Wait, 10s}},
         false,
         1},
        {"the icon's click arriving after the loss closed it does not reopen it",
         {{Activate, {}}, {Deactivate, {}}, {Wait, MenuBarPanelModel::deactivationSettle}, {Click, {}}},
         false,
         1},
        {"a later click after a lost activation opens it again",
         {{Activate, {}},
          {Deactivate, {}},
          {Wait, MenuBarPanelModel::deactivationSettle},
          {Wait, MenuBarPanelModel::reopenGuard},
          {Click, {}}},
         true,
         1},
        {"the click after the swallowed one opens it again",
         {{Activate, {}}, {Deactivate, {}}, {Wait, MenuBarPanelModel::deactivationSettle}, {Click, {}}, {Click, {}}},
         true,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        attachWithResult(0);
        int hides = 0;
        // Plays the part of the window: it hides when asked, and a hidden window reports losing
        // its activation too. That second report must not lead to another request, or `hides`
        // would pass 1.
        QObject::connect(panel.get(), &MenuBarPanelModel::hideRequested, panel.get(), [&] {
            ++hides;
            panel->setPanelShown(false);
            panel->panelActivationChanged(false);
        });
        // The argument says whether the panel is on screen, the answer whether the caller should
        // now show it.
        ASSERT_TRUE(panel->iconClicked(false)) << "a first click opens";
        panel->setPanelShown(true);
        for (const auto& [step, wait] : c.steps) {
            switch (step) {
            case Click:
                // A click on a shown panel closes it through the signal handler above and answers
                // false, so this line does not show it again.
                if (panel->iconClicked(panel->panelShown())) panel->setPanelShown(true);
                break;
            case Activate:
                panel->panelActivationChanged(true);
                break;
            case Deactivate:
                panel->panelActivationChanged(false);
                break;
            case Wait:
                // Settling and the guard against reopening both run on the panel's timers; the
                // clock stands still throughout.
                panelTimers->advance(wait);
                break;
            }
        }
        EXPECT_EQ(panel->panelShown(), c.shownAfter);
        EXPECT_EQ(hides, c.hides);
        // The underlying model must agree with the panel, since it treats each showing as an
        // opening of the menu.
        EXPECT_EQ(model->isPanelVisible(), c.shownAfter);
    }
}

TEST(MenuBarPanelIcon, TheTrayIconIsItsSvgDrawnByQtsPlugIn) {
    // The application loads the icon from its resources, while the reader below takes the file in
    // the source tree.
    EXPECT_EQ(MenuBarPanelModel::trayIconSource(), QUrl(QStringLiteral("qrc:/Vantorel/Shell/brisklet-tray.svg")));
    QImageReader reader(QStringLiteral(VANTOREL_SOURCE_DIR "/src/App/brisklet-tray.svg"));
    // Set before reading, so the drawing is rendered at this size and not scaled afterwards.
    reader.setScaledSize(QSize(64, 64));
    const QImage icon = reader.read();
    ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString() << ": the SVG image plug-in is missing";
    // Counts pixels that are not fully transparent: more than 100 of the 64 x 64 = 4096 shows that
    // something was really drawn, not just that an image came back.
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(drawn, 100) << "the icon is drawn";
}

// A tray may be light or dark and the icon cannot know which: its lines
// must stand out from either.
TEST(MenuBarPanelIcon, TheTrayIconStandsOutOnALightAndOnADarkTray) {
    QImageReader reader(QStringLiteral(VANTOREL_SOURCE_DIR "/src/App/brisklet-tray.svg"));
    reader.setScaledSize(QSize(22, 22));
    // Converting a null image gives a null image, so the check after it still catches a failed
    // read.
    const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
    for (const QColor tray :
         {QColor(Qt::white), QColor(0xf2, 0xf2, 0xf2), QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
        QImage shown(icon.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(tray);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the pixels are read.
        QPainter(&shown).drawImage(0, 0, icon);
        // A pixel counts when its grey differs from the tray's by at least 100 of 255: on white
        // that means 155 or darker, on the 0x30 tray 148 or lighter. At least 40 of the 22 x 22 =
        // 484 pixels must do so.
        int standingOut = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                standingOut += std::abs(qGray(shown.pixel(x, y)) - qGray(tray.rgb())) >= 100 ? 1 : 0;
        EXPECT_GE(standingOut, 40) << "on a tray of " << tray.name().toStdString();
    }
}

TEST(MenuBarPanelPlacement, ThePanelOpensAtTheIconOrThePointerInsideTheScreen) {
    const QRectF screen(0, 0, 1000, 800);
    const QSizeF size(240, 200);
    // The panel is centred on its anchor with a gap of 4. An icon at x 500, 20 wide, has its
    // centre at 510, and 510 - 120 = 390; below it y is 20 + 4 = 24, above one at 780 it is 780 -
    // 200 - 4 = 576. An empty icon rectangle makes the pointer the anchor.
    const struct {
        const char* name;
        QRectF icon;
        QPointF pointer;
        QPointF place;
    } cases[] = {
        {"under an icon at the top", {500, 0, 20, 20}, {10, 10}, {390, 24}},
        {"over an icon at the bottom", {500, 780, 20, 20}, {10, 10}, {390, 576}},
        {"at the pointer without an icon", {}, {600, 30}, {480, 34}},
        {"kept off the right edge", {990, 0, 10, 20}, {}, {760, 24}},
        {"kept off the left edge", {}, {5, 790}, {0, 586}},
    };
    // The edge cases are clamped: a centre of 995 would put the left side at 875, past 1000 - 240
    // = 760, and a pointer at 5 would put it at -115, so it becomes 0.
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarPanelModel::placement(c.icon, c.pointer, size, screen), c.place) << c.name;
}

// The panel's content in a window of the panel's width.
class MenuBarPanelScreenshots : public MenuBarPanelModelTest, public ::testing::WithParamInterface<const char*> {
protected:
    void showPanel() {
        window_.reset();
        // `panel` is a required property, so it must be handed over at creation. The window takes
        // its height from the content, and a text that wraps makes it taller instead of being cut
        // by its edge.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property MenuBarPanelModel panel
    visible: true
    width: 240
    height: content.implicitHeight
    color: AppColors.surfaceRaised
    MenuBarPanelContent {
        id: content
        anchors.fill: parent
        panel: window.panel
    }
})"),
                                  {{"panel", QVariant::fromValue(static_cast<QObject*>(panel.get()))}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(100);
    }
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* item(const QString& name) { return fixtures::QmlHarness::shownItem(window()->contentItem(), name); }
    // Every text on screen that is cut short or runs past the panel's edge,
    // or, unless `wraps`, takes more than one line.
    QStringList cutTexts(bool wraps) const {
        QStringList cut;
        // A std::function, because the lambda has to call itself for the children.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            // Returning here skips the children as well, which are not seen either when their
            // parent is hidden or fully transparent.
            if (!item->isVisible() || item->opacity() == 0) return;
            if (item->inherits("QQuickText")) {
                // Scene coordinates, so the right edge can be compared with the window's width of
                // 240 however deep the text is nested. The extra 0.5 here and below allows for
                // rounding.
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                const auto text = item->property("text").toString();
                if (item->property("truncated").toBool() || box.right() > 240.5 ||
                    (!wraps && (item->property("lineCount").toInt() > 1 ||
                                item->property("implicitWidth").toDouble() > item->width() + 0.5)))
                    cut << QStringLiteral("%1 (%2 of %3)")
                               .arg(text)
                               .arg(item->property("implicitWidth").toDouble())
                               .arg(item->width());
            }
            for (auto* child : item->childItems()) visit(child);
        };
        visit(qobject_cast<QQuickWindow*>(window_.get())->contentItem());
        return cut;
    }
    // The window's content is bound to the panel model, so it goes before the base fixture winds
    // down.
    void TearDown() override {
        window_.reset();
        MenuBarPanelModelTest::TearDown();
    }

    fixtures::QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

TEST_P(MenuBarPanelScreenshots, RenderEachStateHoverAndTheDisabledRows) {
    const QString mode = QString::fromLatin1(GetParam());
    fixtures::AppearanceOverride appearance(mode, true);
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    // `reach` runs on a freshly started chain and before the window exists, so each picture is
    // built from a state already reached.
    const struct {
        const char* name;
        std::function<void(MenuBarPanelScreenshots&)> reach;
        const char* hovered;  // the row under the pointer, if any
    } samples[] = {
        {"menubar-checking", [](MenuBarPanelScreenshots&) {}, nullptr},
        {"menubar-clear", [](MenuBarPanelScreenshots& t) { t.attachWithResult(0); }, nullptr},
        {"menubar-ready", [](MenuBarPanelScreenshots& t) { t.attachWithResult(5'400'000); }, nullptr},
        {"menubar-cleaning", [](MenuBarPanelScreenshots& t) { t.cleanHalfway(); }, nullptr},
        {"menubar-cleaned", [](MenuBarPanelScreenshots& t) { t.cleanDone(); }, nullptr},
        {"menubar-cleaned-everyday",
         [](MenuBarPanelScreenshots& t) {
             // The halfway step has set a summary of 3500 bytes; it is replaced before the gate
             // opens, so the finished clean reports the larger figure.
             t.cleanHalfway();
             t.store->cleanSummary = summaryOf(2, 5'400'000);
             t.store->offer({});
             t.store->cleanGate.open();
         },
         nullptr},
        // The longest figures a panel shows.
        {"menubar-ready-large", [](MenuBarPanelScreenshots& t) { t.attachWithResult(888'800'000'000); }, nullptr},
        {"menubar-cleaned-large",
         [](MenuBarPanelScreenshots& t) {
             // The same order as in the everyday sample: the new summary must be in place before
             // the clean is let finish.
             t.cleanHalfway();
             t.store->cleanSummary = summaryOf(2, 888'800'000);
             t.store->offer({});
             t.store->cleanGate.open();
         },
         nullptr},
        {"menubar-hover", [](MenuBarPanelScreenshots& t) { t.attachWithResult(5'400'000); }, "menuBar.scan"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The old window must go before `start()` destroys the panel it is bound to.
        window_.reset();
        start();
        sample.reach(*this);
        showPanel();
        panel->setPanelShown(true);
        // The status line's item is named after the state, so finding it proves that the content
        // chose the line for this state.
        ASSERT_TRUE(item(QStringLiteral("menuBar.line.") + panel->state()));
        // Disabled rows are drawn faint in the secondary colour.
        for (const char* name : {"menuBar.clean", "menuBar.scan", "menuBar.open", "menuBar.quit"}) {
            auto* row = item(QString::fromLatin1(name));
            ASSERT_TRUE(row) << name;
            // Clean and scan follow the model; opening the window and quitting stay enabled in
            // each state.
            EXPECT_EQ(row->isEnabled(), std::string(name) == "menuBar.clean"  ? panel->canClean()
                                        : std::string(name) == "menuBar.scan" ? panel->canScan()
                                                                              : true)
                << name;
        }
        if (sample.hovered) {
            auto* row = item(QString::fromLatin1(sample.hovered));
            // From outside the row, so the pointer is seen to arrive.
            QTest::mouseMove(window(), QPoint(1, 1));
            // Events are processed between the two moves, so the row sees the pointer come in from
            // outside.
            fixtures::QmlHarness::process(20);
            QTest::mouseMove(window(), row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
            fixtures::QmlHarness::process(50);
            EXPECT_TRUE(row->property("hovering").toBool());
        }
        fixtures::QmlHarness::process(300);
        // The figures of an everyday clean fit on one line; far larger ones
        // may break it, never lose its end.
        const bool large = QString::fromLatin1(sample.name).endsWith(QLatin1String("-large"));
        // Comparing the joined list with an empty text makes a failure print each text that was
        // cut, with its needed and given width.
        EXPECT_EQ(cutTexts(large).join(" | ").toStdString(), "") << "every text fits the panel";
        fixtures::QmlHarness::saveScreenshot(*window(), folder.absolutePath(),
                                             QString::fromLatin1(sample.name) + "-" + mode);
        // Ends this showing before the next sample drops the window and the panel.
        panel->setPanelShown(false);
    }
}

// Each appearance runs the full list of samples, and its name ends the file name, as in
// "menubar-clear-dark".
INSTANTIATE_TEST_SUITE_P(Appearances, MenuBarPanelScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::menubar
