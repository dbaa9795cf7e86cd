/*
 * Measures where the text and controls of the page header land when its QML is loaded in a 740 by
 * 120 window. The fixture ties a store to a ContentViewModel, and both are handed to the window as
 * initial properties, so a tab choice or store change made in C++ reaches the drawn items through
 * them. Items are looked up by object name and compared in scene coordinates, after the event loop
 * has run long enough for the layout to settle. Each test runs once per appearance and saves a
 * screenshot named after it.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "Services/Store/StoreFixture.h"
#include "Views/Window/ContentViewModel.h"
#include "support/EventPump.h"
#include "ui/KitFixtures.h"

namespace vantorel::window {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// The window's page header at the content width of the main window.
const char* const pageHeaderWindowQml = R"(
import QtQuick
import Vantorel
Window {
    id: host
    required property ContentViewModel viewModel
    required property QtObject store
    width: 740
    height: 120
    visible: true
    color: AppColors.surfaceBase
    PageHeader {
        width: parent.width
        viewModel: host.viewModel
        store: host.store
    }
}
)";

// The kit's header with a title far longer than the room beside its controls.
const char* const longTitleHeaderQml = R"(
import QtQuick
import Vantorel
Window {
    width: 740
    height: 120
    visible: true
    color: AppColors.surfaceBase
    AppSectionPageHeader {
        width: parent.width
        title: "A page title long enough to run under every control this header carries at its trailing side"
        subtitle: "12 items, 3.4 GB"
        AppButton { objectName: "trailingButton"; text: "Scan Again" }
    }
}
)";

// The string parameter is the appearance name; it goes unchanged into the AppearanceOverride and
// into the screenshot names.
class PageHeaderLayoutTest : public testing::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        store = makeStore();
        content.setStartup({.overdueSweep = {}, .isRunningAsTestHost = true, .isRunningPreview = false});
        content.setStore(store.get());
    }
    // The title, the label and the buttons may have different parents, so their own x and y cannot
    // be compared until they are mapped to the scene.
    static QRectF sceneRect(QQuickItem& item) { return item.mapRectToScene(QRectF(0, 0, item.width(), item.height())); }
    // Gives null both when the root object is not a window and when no such item is shown, so
    // callers assert on the result before using it.
    static QQuickItem* shownIn(QObject* object, const char* name) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        return window ? QmlHarness::shownItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    // The view model is given a bare pointer to this store, so the store is declared first and
    // destroyed after it.
    std::unique_ptr<KestroStore> store;
    ContentViewModel content;
    QmlHarness harness;
};

TEST_P(PageHeaderLayoutTest, TheTimingLabelUsesTheFiguresFaceOnTheButtonsCentreLine) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    content.chooseTab(QStringLiteral("appCaches"));
    // Set before the window exists, so the header's first bindings already see a scan under way.
    store->setIsScanningAll(true);
    // The QML declares both properties as required, so they have to be supplied at creation. The
    // window only borrows the two objects, which belong to the fixture.
    auto window = harness.create(QString::fromLatin1(pageHeaderWindowQml),
                                 {{"viewModel", QVariant::fromValue(static_cast<QObject*>(&content))},
                                  {"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
    ASSERT_TRUE(window);
    QQuickItem* timing = nullptr;
    // The condition assigns the pointer while testing it, so once the wait succeeds timing is the
    // item found by the last poll.
    ASSERT_TRUE(
        fixtures::pumpEventsUntil([&] { return (timing = shownIn(window.get(), "scanTimingText")) != nullptr; }));
    auto* button = shownIn(window.get(), "header.secondaryButton");
    ASSERT_TRUE(button);
    QmlHarness::process(100);

    // QFontInfo describes the face the system actually matched, while QFont holds only the one
    // asked for, so a fallback to a monospace face would be caught too.
    EXPECT_FALSE(QFontInfo(timing->property("font").value<QFont>()).fixedPitch()) << "not a monospace face";
    // Centres are compared because the label and the button may differ in height. A label 16 tall
    // at y 22 and a button 28 tall at y 16 both centre on 30.
    EXPECT_NEAR(sceneRect(*timing).center().y(), sceneRect(*button).center().y(), 1.0);
    QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("page-header-timing-%1").arg(QString::fromLatin1(GetParam())));
}

TEST_P(PageHeaderLayoutTest, ALongTitleGivesWayToTheTrailingControls) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    auto window = harness.create(QString::fromLatin1(longTitleHeaderQml));
    ASSERT_TRUE(window);
    QmlHarness::process(100);
    auto* title = shownIn(window.get(), "title");
    auto* button = shownIn(window.get(), "trailingButton");
    ASSERT_TRUE(title);
    ASSERT_TRUE(button);
    // With the button's left edge at 600, this and the lower bound below hold the title's right
    // edge between 560 and 592.
    EXPECT_LE(sceneRect(*title).right(), sceneRect(*button).left() - 8) << "the title keeps clear of the controls";
    EXPECT_TRUE(title->property("truncated").toBool()) << "and is elided to fit";
    // Without the lower bound a title squeezed to almost nothing would pass, as it is also clear
    // of the button and elided.
    EXPECT_GE(sceneRect(*title).right(), sceneRect(*button).left() - 40) << "using the room it has";
    QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("page-header-long-title-%1").arg(QString::fromLatin1(GetParam())));
}

// Every page's own title shows whole beside its action bar at the main
// window's content width, the tool shortcuts' longer titles included.
TEST_P(PageHeaderLayoutTest, EveryPageTitleShowsWholeBesideItsActionBar) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    // An empty shortcut means the page is reached by its tab alone. The title column is the text
    // expected in the header, and it names the trace as well.
    const struct {
        const char* tab;
        const char* shortcut;
        const char* title;
    } pages[] = {
        {"overview", "storage", "Storage Analyzer"},
        {"largeFiles", "duplicates", "Duplicate File Finder"},
        {"browserCaches", "privacy", "Privacy Cleaner"},
        {"uninstaller", "", "App Uninstaller"},
        {"devTools", "", "Developer Tools"},
        {"appCaches", "", "App Caches"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.title);
        // Choosing a tab also drops the shortcut left by the pass before, so the uninstaller does
        // not inherit the Privacy Cleaner title. The shortcut therefore has to come second.
        content.chooseTab(QString::fromLatin1(page.tab));
        if (*page.shortcut) content.chooseShortcut(QString::fromLatin1(page.shortcut));
        auto window = harness.create(QString::fromLatin1(pageHeaderWindowQml),
                                     {{"viewModel", QVariant::fromValue(static_cast<QObject*>(&content))},
                                      {"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
        ASSERT_TRUE(window);
        QmlHarness::process(200);
        auto* title = shownIn(window.get(), "title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QString::fromLatin1(page.title));
        EXPECT_FALSE(title->property("truncated").toBool());
        // The title item can be wider than its text, so the end is taken from the drawn width. A
        // title at x 24 with 210 of text ends at 234, even in an item 500 wide.
        const double titleEnd = sceneRect(*title).left() + title->property("contentWidth").toDouble();
        auto* header = shownIn(window.get(), "pageHeader");
        ASSERT_TRUE(header);
        auto* bar = header->property("actionBar").value<QQuickItem*>();
        ASSERT_TRUE(bar);
        // An action bar of no width has nothing for the title to run under, so its position is not
        // compared.
        if (bar->width() > 0) EXPECT_LE(titleEnd, sceneRect(*bar).left()) << "the title runs under the action bar";
        // Converted to std::string because comparing two char pointers would compare addresses and
        // not text.
        if (std::string(page.shortcut) == "storage")
            QmlHarness::saveScreenshot(
                *qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                QStringLiteral("page-header-storage-analyzer-%1").arg(QString::fromLatin1(GetParam())));
    }
}

TEST_P(PageHeaderLayoutTest, TheDuplicateFinderSubtitleCountsOnlyTheCopiesOfDuplicateSets) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    // Without this access the Large Files tab shows its locked body in place of the files.
    store->setHasFullDiskAccess(true);
    constexpr int64_t megabyte = 1'000'000;
    // Three large files with no copy, a set of two and a set of three, and a
    // file whose only copy lies outside the scanned files.
    store->setLargeFiles({largeFile(home.path("Movies/alone.iso"), 1'000 * megabyte),
                          largeFile(home.path("Downloads/installer.dmg"), 2'000 * megabyte),
                          largeFile(home.path("Movies/render.mov"), 500 * megabyte),
                          largeFile(home.path("Movies/trip.mov"), 100 * megabyte),
                          largeFile(home.path("Backup/trip.mov"), 100 * megabyte),
                          largeFile(home.path("Documents/photos.zip"), 10 * megabyte),
                          largeFile(home.path("Backup/photos.zip"), 10 * megabyte),
                          largeFile(home.path("Desktop/photos copy.zip"), 10 * megabyte),
                          largeFile(home.path("Movies/single.mkv"), 40 * megabyte)});
    // The sets below pick files by position, so this relies on the store returning them in the
    // order given: 3 and 4 are the trip copies, 5 to 7 the photos and 8 the single file.
    const auto& files = store->largeFiles();
    // Each set has a name, the ids of its copies and the size of one copy. The last set pairs a
    // scanned file with a path that was not scanned, which leaves it one copy short of a set here.
    store->largeFileDuplicates().finish(
        DuplicateIndex({{"trip", {files[3].id, files[4].id}, 100 * megabyte},
                        {"photos", {files[5].id, files[6].id, files[7].id}, 10 * megabyte},
                        {"single", {files[8].id, home.path("Elsewhere/single.mkv").string()}, 40 * megabyte}}));
    auto window = harness.create(QString::fromLatin1(pageHeaderWindowQml),
                                 {{"viewModel", QVariant::fromValue(static_cast<QObject*>(&content))},
                                  {"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
    ASSERT_TRUE(window);
    QString lastSeen;
    // Looks the subtitle up afresh on every poll and keeps the text last read, so a failed wait
    // can report what the header showed instead.
    const auto subtitleShown = [&](const QString& expected) {
        return fixtures::pumpEventsUntil([&] {
            auto* subtitle = shownIn(window.get(), "subtitle");
            lastSeen = subtitle ? subtitle->property("text").toString() : QString();
            return lastSeen == expected;
        });
    };

    content.chooseShortcut(QStringLiteral("duplicates"));
    // Two copies of 100 MB and three of 10 MB make 5 files and 230 MB. The 40 MB file is left out,
    // since its other copy is not in the list.
    EXPECT_TRUE(subtitleShown(QStringLiteral("5 files · 230 MB to review")))
        << "only the copies of the two sets found among the scanned files, not " << lastSeen.toStdString();
    QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(window.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("page-header-duplicates-%1").arg(QString::fromLatin1(GetParam())));

    content.chooseTab(QStringLiteral("largeFiles"));
    // The same data without the shortcut: 1,000 + 2,000 + 500 + 200 + 30 + 40 MB is 3,770 MB,
    // shown as 3.77 GB.
    EXPECT_TRUE(subtitleShown(QStringLiteral("9 files · 3.77 GB to review")))
        << "Large Files itself counts every file, not " << lastSeen.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Appearances, PageHeaderLayoutTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::window
