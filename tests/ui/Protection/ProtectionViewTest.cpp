/*
 * Tests the Protection page as a user meets it: the QML view is loaded in a real window over a
 * ProtectionModel with the gated engine, and driven by clicks and keys. The fixture keeps the
 * model apart from the window, so a page can be closed and made again while a scan goes on. Items
 * are looked up by object name, and events must be processed after a change before the page is
 * read. The last test walks the page through its states and saves a picture of each in both
 * appearances.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

#include "Platform/PlatformRoots.h"
#include "Views/Kit/ScanRadar.h"
#include "Views/Protection/ProtectionDecorations.h"
#include "Views/Protection/ProtectionViewModel.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "ui/Protection/ProtectionFakes.h"

namespace vantorel::protection {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;
using testing::completeProtectionMove;
using testing::completeProtectionScan;
using testing::detectionAt;
using testing::GatedProtectionEngine;
using Report = VirusScanner::Report;
using Failure = VirusScanner::Failure;

// Making the path "." inside the folder creates the folder itself with any missing parents, and
// does nothing if it exists.
QString protectionScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The Protection page in a window of the main window's body size, over a
// model with a gated engine. The page can be shown again as a new visit.
class ProtectionViewTest : public ::testing::Test {
public:
    // The members are public because the screenshot samples use them through a
    // `ProtectionViewTest` reference, which protected access from a derived class would not allow.
    void SetUp() override { model = std::make_unique<ProtectionModel>(fake.engine()); }
    void TearDown() override {
        // The window goes first because its page is bound to the model by pointer.
        window_.reset();
        if (model->isScanning()) {
            model->stopScan();
            // A fake that ignores the stop request ends its run only when it is given an outcome.
            if (fake.ignoresStop) fake.finishScan(Report{{}, true, true});
            EXPECT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
        }
        if (model->isRemoving()) {
            fake.finishMove(Failure::changedFile());
            EXPECT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isRemoving(); }));
        }
        fake.clearOutcomes();
        model.reset();
    }

    // Replaces any earlier window with a new one over the current model. Call it after `SetUp` has
    // made that model, since the window receives the raw pointer as it is created.
    void show(int width = 860, int height = 760) {
        window_.reset();
        // The Loader makes the page's lifetime depend on `pageShown`: switching it off destroys
        // the page while the window and the model stay.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject protection
    property bool pageShown: true
    visible: true
    color: AppColors.surfaceBase
    Loader {
        anchors.fill: parent
        active: window.pageShown
        sourceComponent: ProtectionView {
            protection: window.protection
        }
    }
})"),
                                  {{"protection", QVariant::fromValue(static_cast<QObject*>(model.get()))},
                                   {"width", width},
                                   {"height", height}});
        // A failed assertion here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(50);
    }
    // Leaves the tab and comes back: a new page over the same model.
    void revisit() {
        window_->setProperty("pageShown", false);
        // Events are processed between the two switches so that the old page is really gone before
        // the new one is made.
        QmlHarness::process(20);
        window_->setProperty("pageShown", true);
        QmlHarness::process(50);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    // Finds only items that are shown, so a null result can prove that something is hidden.
    // `anyItem` finds hidden ones too.
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    QQuickItem* anyItem(const QString& name) { return anyItem(window()->contentItem(), name); }
    // Searches depth first, parent before children, and returns the first match or null.
    static QQuickItem* anyItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = anyItem(child, name)) return found;
        return nullptr;
    }
    // The painted layers of the page's radar.
    static kit::ScanRadarDiskItem* radarDisk(QQuickItem* radar) {
        // Accepts null and passes it on, so a test can check the whole lookup with one assertion.
        return radar ? radar->findChild<kit::ScanRadarDiskItem*>(QStringLiteral("scanRadar.disk")) : nullptr;
    }
    // Null while no page is loaded. Fetch it again after `revisit`, since the old pointer belongs
    // to the destroyed page.
    ProtectionViewModel* viewModel() {
        auto* page = anyItem(QStringLiteral("protectionView"));
        return page ? page->property("model").value<ProtectionViewModel*>() : nullptr;
    }
    void click(const QString& name) {
        auto* item = shown(name);
        ASSERT_TRUE(item) << name.toStdString();
        QmlHarness::click(*window(), *item);
    }

    // Declared before the model and the window, so it is destroyed after both.
    GatedProtectionEngine fake;
    std::unique_ptr<ProtectionModel> model;

private:
    // Declared before `window_`, so the window is destroyed while the harness still exists.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

TEST_F(ProtectionViewTest, StartScanClicksThroughTheDecorationsAndTheRadarTurnsOnlyWhileScanning) {
    // The second argument is the reduce-motion setting; it is off here because the test needs the
    // animations to run.
    AppearanceOverride appearance(QStringLiteral("light"), false);
    show();
    auto* radar = radarDisk(anyItem(QStringLiteral("protection.radar")));
    auto* background = qobject_cast<ProtectionBackgroundItem*>(anyItem(QStringLiteral("protection.background")));
    ASSERT_TRUE(radar && background);
    // The background moves at all times, but the radar must stand still until a scan starts.
    EXPECT_FALSE(radar->redrawing());
    EXPECT_TRUE(background->animating());
    // 1000 / 24 is 41 in whole numbers, so the interval may be at most 42 milliseconds.
    EXPECT_LE(background->frameInterval(), 1000 / 24 + 1);
    // At most 24 redraws a second, and it does move.
    const int paintedBefore = background->paintCount();
    QmlHarness::process(1000);
    EXPECT_GT(background->paintCount(), paintedBefore);
    // One second at 24 frames gives 24 paints; the one extra allows for a frame at the edge of the
    // measured time.
    EXPECT_LE(background->paintCount() - paintedBefore, 25);
    // The background lies under the whole page, "Start Scan" included.
    auto* start = shown(QStringLiteral("protection.startScan"));
    ASSERT_TRUE(start);
    // Maps the button's centre into the background's coordinates. As the background covers that
    // point, the click below also proves that it lets clicks through.
    const QPointF middle = start->mapToItem(background, QPointF(start->width() / 2, start->height() / 2));
    EXPECT_TRUE(background->contains(middle));
    click(QStringLiteral("protection.startScan"));
    ASSERT_TRUE(model->isScanning());
    // The page uses its own view model here, not one with a test environment, so lite mode
    // resolves to the platform's home folder.
    EXPECT_EQ(fake.roots().back(), PlatformRoots::current().home);
    EXPECT_TRUE(radar->redrawing());
    model->stopScan();
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model->isScanning(); }));
    EXPECT_FALSE(radar->redrawing());
    // After a scan the radar returns to its resting angle instead of stopping wherever it was.
    EXPECT_DOUBLE_EQ(radar->angle(), -32);
}

TEST_F(ProtectionViewTest, UnderReduceMotionNothingMoves) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    show();
    auto* radar = radarDisk(anyItem(QStringLiteral("protection.radar")));
    auto* background = qobject_cast<ProtectionBackgroundItem*>(anyItem(QStringLiteral("protection.background")));
    ASSERT_TRUE(radar && background);
    // A scan is the state in which the radar would otherwise turn, so it has to be running for the
    // check to mean anything.
    model->scan("/home/tester");
    QmlHarness::process(50);
    EXPECT_FALSE(radar->redrawing());
    EXPECT_FALSE(background->animating());
    // The count is taken after the page has settled, so that only later repaints would change it.
    const int painted = background->paintCount();
    QmlHarness::process(300);
    EXPECT_EQ(background->paintCount(), painted);
}

TEST_F(ProtectionViewTest, ALongCurrentFileStaysOnTwoLinesWithTheWholePathInItsTooltip) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    // The start has 13 characters and each folder adds 7, so the loop ends after 83 folders at
    // 594. The file name brings the path to 605.
    QString path = QStringLiteral("/home/tester/");
    while (path.size() < 588) path += QStringLiteral("nested/");
    path += QStringLiteral("payload.bin");
    // Set before the scan starts, because the fake reports its path once, at the beginning of the
    // run.
    fake.progressPath = path.toStdString();
    show();
    model->scan("/home/tester");
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return shown(QStringLiteral("protection.currentFile")) != nullptr; }));
    auto* line = shown(QStringLiteral("protection.currentFile"));
    QmlHarness::process(50);
    const auto text = line->property("text").toString();
    const auto lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("/home/tester/")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/payload.bin")));
    // The text holds one line break; a count of 2 shows that the view did not wrap either part
    // again.
    EXPECT_EQ(line->property("lineCount").toInt(), 2);
    // The half pixel allows for rounding in the text layout.
    EXPECT_LE(line->property("contentWidth").toDouble(), line->width() + 0.5);
    EXPECT_EQ(line->property("wholeText").toString(), path);
    // The tooltip's attached object is a child of the line.
    QString tooltip;
    // The attached object has no name to search for, so it is recognised by having both a `delay`
    // and a `text` property.
    for (auto* child : line->children())
        if (child->metaObject()->indexOfProperty("delay") >= 0 && child->metaObject()->indexOfProperty("text") >= 0)
            tooltip = child->property("text").toString();
    EXPECT_EQ(tooltip, path);
}

TEST_F(ProtectionViewTest, LeavingTheTabDuringAScanAndComingBackShowsLiteDisabledWithTheProgress) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    show();
    // Full mode and a keyboard result are set on the first page so that losing them after the
    // revisit can be seen.
    click(QStringLiteral("protection.modeFull"));
    ASSERT_EQ(viewModel()->scanMode(), "full");
    viewModel()->checkKeyboardListeners();
    click(QStringLiteral("protection.startScan"));
    ASSERT_TRUE(model->isScanning());
    // The running scan keeps its root "/" although the new page will show lite; the picker applies
    // to the next scan only.
    EXPECT_EQ(fake.roots().back(), std::filesystem::path("/"));
    revisit();
    auto* lite = shown(QStringLiteral("protection.modeLite"));
    ASSERT_TRUE(lite);
    EXPECT_TRUE(lite->property("checked").toBool());
    // Checked but disabled: the new page starts at its default mode and still follows the scan
    // that the model is running.
    EXPECT_FALSE(lite->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("protection.progress")));
    EXPECT_FALSE(shown(QStringLiteral("protection.keyboardResult")));
    EXPECT_FALSE(viewModel()->hasKeyboardResult());
}

TEST_F(ProtectionViewTest, EscapeClosesTheConfirmationAndMovesNothing) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    const auto found = detectionAt("/home/tester/Downloads/invoice.com");
    // The scan ends before the window exists, so the page must show an outcome that was in the
    // model when it was created.
    ASSERT_TRUE(completeProtectionScan(*model, fake, "/home/tester", Report{{found}, false, false}));
    show();
    // The row's object name contains the full path of the detection, so the click goes to this
    // file's button.
    click(QStringLiteral("detectionRow./home/tester/Downloads/invoice.com.trash"));
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return shown(QStringLiteral("alert.moveDetection")) != nullptr; }));
    EXPECT_EQ(shown(QStringLiteral("alert.moveDetection.message"))->property("text").toString(),
              "/home/tester/Downloads/invoice.com");
    QTest::keyClick(window(), Qt::Key_Escape);
    QmlHarness::process(50);
    EXPECT_FALSE(model->removal());
    EXPECT_FALSE(model->isRemoving());
    // Moves are recorded as soon as they are requested, so an empty list means that none was even
    // started.
    EXPECT_TRUE(fake.moved().empty());
}

// Every state of the page, in both appearances.
class ProtectionScreenshots : public ProtectionViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProtectionScreenshots, RenderEachStateOfThePage) {
    const QString mode = QString::fromLatin1(GetParam());
    // Reduced motion keeps animated parts still, so the pictures do not depend on the moment they
    // are taken.
    AppearanceOverride appearance(mode, true);
    const auto a = detectionAt("/home/tester/Documents/notes: draft/copy.txt");
    const auto b = detectionAt("/home/tester/Downloads/invoice.com");
    struct Sample {
        const char* name;
        // Brings a freshly shown page into the state to be pictured; work left waiting at a gate
        // is ended by the next `TearDown`.
        std::function<void(ProtectionViewTest&)> reach;
    };
    const Sample samples[] = {
        {"idle", [](ProtectionViewTest&) {}},
        {"no-scanner",
         [](ProtectionViewTest& test) {
             test.fake.installed = false;
             test.model->scan("/home/tester");
         }},
        {"scanning",
         [](ProtectionViewTest& test) {
             test.fake.progressPath = "/home/tester/Library/Application Support/Code/User/workspaceStorage/state.vscdb";
             test.model->scan("/home/tester");
             // Waits for the reported path, so the picture includes the current file.
             fixtures::pumpEventsUntil([&] { return !test.model->currentFile().isEmpty(); });
         }},
        {"stopping",
         [](ProtectionViewTest& test) {
             // Without this flag the scan would end at the stop request, and the stopping state
             // would be over before the picture is taken.
             test.fake.ignoresStop = true;
             test.model->scan("/");
             test.model->stopScan();
         }},
        {"finished-clean",
         [](ProtectionViewTest& test) { completeProtectionScan(*test.model, test.fake, "/home/tester", Report{}); }},
        {"finished-detections",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{a, b}, false, false});
         }},
        {"finished-incomplete",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{b}, true, false});
         }},
        {"stopped",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/", Report{{a}, true, true});
         }},
        {"failed",
         [](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Failure::missingSignatures());
         }},
        {"removal-asked",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{a, b}, false, false});
             // Only asks for the removal, which opens the confirmation; nothing is moved.
             test.model->setRemoval(b);
         }},
        {"removing",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{a, b}, false, false});
             // The outcome is left out on purpose, so the move stays pending while the picture is
             // taken.
             test.model->trashConfirmedDetection(b);
         }},
        {"removed",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{a, b}, false, false});
             test.model->trashConfirmedDetection(b);
             completeProtectionMove(*test.model, test.fake, std::int64_t{68});
         }},
        {"changed-file",
         [&](ProtectionViewTest& test) {
             completeProtectionScan(*test.model, test.fake, "/home/tester", Report{{a, b}, false, false});
             test.model->trashConfirmedDetection(a);
             completeProtectionMove(*test.model, test.fake, Failure::changedFile());
             // Puts a keyboard result into the same picture as the failed removal.
             test.viewModel()->checkKeyboardListeners();
         }},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The framework has already run `SetUp` once, so each round first takes down the existing
        // model and window and then builds new ones. The last round is cleaned up by the
        // framework's own `TearDown`.
        TearDown();
        // `TearDown` resets outcomes and `ignoresStop`, but not these two fields, which would
        // otherwise carry over from the samples that set them.
        fake.installed = true;
        fake.progressPath.clear();
        SetUp();
        show();
        sample.reach(*this);
        // Gives the page time to take over the new state before it is drawn.
        QmlHarness::process(300);
        QmlHarness::saveScreenshot(*window(), protectionScreenshotFolder(),
                                   QStringLiteral("protection-%1-%2").arg(QString::fromLatin1(sample.name), mode));
    }
}

// Each value is used both as the appearance and as the end of the file name, such as
// "protection-idle-light". With 13 samples this makes 26 pictures.
INSTANTIATE_TEST_SUITE_P(Appearances, ProtectionScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::protection
