/*
 * Renders the large-files tab and its sheets in a real window, saves pictures of them and checks
 * layout, keyboard and pointer behaviour. A test creates a store, puts rows or pending requests in
 * it, and then opens a small QML window bound to that store; items are found by object name and
 * measured in scene coordinates. The pictures are written to disk and not compared with anything,
 * so a visual change by itself fails no test. The window holds a raw pointer to the store, so it
 * has to be closed before the store is replaced or destroyed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <functional>
#include <map>

#include "Services/Scan/LargeFileFilter.h"
#include "Services/Store/ScanFlowFixture.h"
#include "Views/LargeFiles/LargeFilesPlan.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::LargeFiles {
namespace {

using namespace std::chrono_literals;
using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// mkpath(".") creates the folder with any missing parents and succeeds when it already exists, so
// each picture can ask for the path again. The macro has to expand to a string literal, because
// QStringLiteral accepts nothing else.
QString largeFilesShotsFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Serves parameterised and plain tests alike. The parameter is the appearance name, and GetParam()
// may be called only from a TEST_P; a TEST_F on this fixture has to name its appearance itself.
class LargeFilesScreenshots : public vantorel::testing::ScanFlowTest,
                              public ::testing::WithParamInterface<const char*> {
public:
    // Builds a row below the test's home folder. The last use is counted back from the current
    // time, so a row given 420 days keeps that age whenever the test runs. The iCloud flag sets
    // both the sync state and the permission to remove the download, so no row here has one
    // without the other.
    LargeFile file(const std::string& relative, int64_t size, LargeFileCategory category, int daysAgo,
                   bool iCloud = false) const {
        LargeFile::Fields fields;
        fields.path = home.path(relative);
        fields.sizeBytes = size;
        fields.category = category;
        fields.lastUsed = std::chrono::system_clock::now() - 24h * daysAgo;
        fields.syncsWithICloud = iCloud;
        fields.canRemoveDownload = iCloud;
        return LargeFile::make(fields, home.path(""));
    }
    // Tests address these rows by position, so the order matters: 0 and 3 are the two copies of
    // the same film, 1 is the selected disk image and 2 is the only row kept in iCloud. Insert new
    // rows at the end, or adjust the indexes here and in the tests.
    void fillRows() {
        store->setLargeFiles({
            file("Movies/Holiday 2023.mov", 9'400'000'000, LargeFileCategory::video, 420),
            file("Downloads/ubuntu-24.04-desktop-amd64.iso", 6'100'000'000, LargeFileCategory::archive, 200),
            file("Library/Mobile Documents/com~apple~CloudDocs/Scans/Tax return 2021.pdf", 1'200'000'000,
                 LargeFileCategory::pdf, 90, true),
            file("Documents/Old Backup/Holiday 2023.mov", 9'400'000'000, LargeFileCategory::video, 800),
            file("Music/Live at the Hall.flac", 820'000'000, LargeFileCategory::audio, 30),
        });
        // The ids exist only once the rows are built, so the duplicate index and the selection
        // come after setLargeFiles. The index is handed over ready-made, with a made-up key of 64
        // letters; no file content is compared.
        const auto& rows = store->largeFiles();
        store->largeFileDuplicates().finish(
            DuplicateIndex({{std::string(64, 'a'), {rows[0].id, rows[3].id}, 9'400'000'000}}));
        store->setLargeFileSelected(rows[1].id, true);
    }
    // Plays a scan that finds no files. The walk is filled with its single Finished event and
    // closed before the scan starts, so the scan has its ending waiting for it and the pump runs
    // until the store reports that scanning is over.
    void finishScan(LargeFileScanSummary summary) {
        auto walk = walks.add();
        walk->push({LargeFileScanEvents::Finished{std::move(summary)}});
        walk->close();
        auto scan = store->scanLargeFiles();
        ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));
        settle();
    }

    // Opens the tab on the current store. State that has to be there from the first frame must be
    // set before this call; changes made afterwards reach the window through the store.
    void show(const QString& search = {}, int width = 900, int height = 640) {
        // The store belongs to a unique_ptr, so the QML engine must not count it as its own, or
        // garbage collection could delete it a second time.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        // The required properties must all come in the initial property map, or the window is not
        // created. CleanupPresentations is declared after the view, so its sheets are drawn above
        // the list.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    required property string search
    visible: true
    color: AppColors.surfaceBase
    LargeFilesView {
        objectName: "view"
        anchors.fill: parent
        store: window.store
        searchQuery: window.search
    }
    CleanupPresentations {
        anchors.fill: parent
        store: window.store
    }
})"),
                                  {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                   {"search", search},
                                   {"width", width},
                                   {"height", height}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(window_.get())));
        QmlHarness::process(50);
    }
    QQuickItem* item(const QString& name) { return itemIn(shownWindow()->contentItem(), name); }
    // Searches depth first through the visual children and returns the first match, or null.
    // Visual children include delegates that findChild can miss, because their QObject parent may
    // be another object. Visibility is not considered, so a hidden item is found too and callers
    // that care have to test isVisible().
    static QQuickItem* itemIn(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = itemIn(child, name)) return found;
        return nullptr;
    }
    QObject* viewModel() {
        auto* view = window_->findChild<QObject*>(QStringLiteral("view"));
        return view ? view->property("viewModel").value<QObject*>() : nullptr;
    }
    // Waits for the view to come to rest, then saves what the window shows. The name and the mode
    // form the file name: "largefiles-list" with "dark" becomes largefiles-list-dark.png. A later
    // run overwrites the picture.
    void shoot(const char* name, const QString& mode) {
        QmlHarness::process(400);
        const QImage image = qobject_cast<QQuickWindow*>(window_.get())->grabWindow();
        ASSERT_FALSE(image.isNull());
        // The three-argument arg() fills all places in one pass, so a percent sign in the folder's
        // path is not taken for another placeholder.
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(largeFilesShotsFolder(), QString::fromLatin1(name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // The window goes first because its bindings still point at the store. The store is released
    // last, after the base fixture has finished its own cleanup.
    void TearDown() override {
        window_.reset();
        vantorel::testing::ScanFlowTest::TearDown();
        store.reset();
    }

    void closeWindow() { window_.reset(); }
    QQuickWindow* shownWindow() const { return qobject_cast<QQuickWindow*>(window_.get()); }
    // The wait before the key lets a sheet that was just requested through the store appear and
    // take the keyboard; the wait after it lets the answer travel back to the store before the
    // test looks.
    void key(Qt::Key key) {
        QmlHarness::process(300);
        QTest::keyClick(qobject_cast<QQuickWindow*>(window_.get()), key);
        QmlHarness::process(100);
    }

    // A recorded scan for the filters in force, and the queue's state.
    void recordLastScan(ScanQueueState queue) {
        ScanRecord record;
        record.completedAt = std::chrono::system_clock::now() - 2h;
        record.count = 50;
        record.bytes = 48'000'000'000;
        record.largeFileFilter = LargeFileFilterSnapshot{100, 0};
        // The categories add up to the totals above: 30 and 20 files make 50, and 40 GB and 8 GB
        // make 48 GB. Change them together.
        record.largeFileCategories = {{{"video", 30, 40'000'000'000}, {"archive", 20, 8'000'000'000}}};
        store->setScanRecords({{OverviewCategory::largeFiles, record}});
        store->setScanQueue(std::move(queue));
    }
    // Requests the removal of extra copies from two sets. With keepLocal the kept id of the first
    // set is the one in Music, so the iCloud copy counts among the extras; without it the iCloud
    // copy is the one kept. These files are not added to the store's rows: the sheet gets them
    // from the request alone.
    void requestExtraCopies(bool keepLocal) {
        fillRows();
        auto cloudCopy = file("Library/Mobile Documents/com~apple~CloudDocs/Mixes/Mixtape.mp3", 6'000'000,
                              LargeFileCategory::audio, 500, true);
        auto music = file("Music/Mixtape.mp3", 6'000'000, LargeFileCategory::audio, 500);
        auto downloads = file("Downloads/Mixtape.mp3", 6'000'000, LargeFileCategory::audio, 500);
        auto tax = file("Documents/Tax Return.pdf", 7'000'000, LargeFileCategory::pdf, 500);
        auto taxCopy = file("Downloads/Tax Return (1).pdf", 7'000'000, LargeFileCategory::pdf, 500);
        DuplicateCleanupRequest request;
        request.sets.push_back(
            {std::string(64, 'b'), {cloudCopy, downloads, music}, keepLocal ? music.id : cloudCopy.id});
        request.sets.push_back({std::string(64, 'c'), {tax, taxCopy}, tax.id});
        store->setPendingDuplicateCleanup(request);
    }

    // Public, like the helpers, because the sample lambdas reach it through a
    // LargeFilesScreenshots reference. Protected members would not be accessible that way from the
    // classes that the test macros derive.
    std::unique_ptr<KestroStore> store;

private:
    QmlHarness harness_;
    // Declared after the harness, so that it is destroyed before it.
    std::unique_ptr<QObject> window_;
};

// Walks through a table of states and saves one picture for each, in both appearances. Every
// sample gets its own store and window, so nothing carries over from one to the next.
TEST_P(LargeFilesScreenshots, RenderEachStateOfTheTab) {
    const QString mode = QString::fromLatin1(GetParam());
    // The second argument reduces motion, so the pictures depend less on the moment they are
    // taken. The override lasts until the end of the test and covers all samples.
    AppearanceOverride appearance(mode, true);
    // fill prepares the store before the window opens, search is passed to the view as its query,
    // and chip names a category to select once the window is up. An empty chip leaves the view's
    // own choice.
    struct Sample {
        const char* name;
        std::function<void(LargeFilesScreenshots&)> fill;
        QString search;
        QString chip;
    };
    // A scan that ended with gaps: one folder that could not be read, and three files, 4.2 GB
    // together, present only in the cloud. The sample's lambda captures it by value, so its copy
    // can be passed on freely.
    LargeFileScanSummary incomplete;
    incomplete.unreadableRoots.push_back({home.path("Documents"), "Permission denied"});
    LargeFileScanSummary::CloudGroup cloud;
    cloud.provider.kind = LargeFileScanSummary::CloudProvider::Kind::iCloudDrive;
    cloud.count = 3;
    cloud.bytes = 4'200'000'000;
    incomplete.cloudOnly.push_back(cloud);
    const Sample samples[] = {
        {"largefiles-list", [](auto& t) { t.fillRows(); }, {}, {}},
        {"largefiles-grouped", [](auto& t) { t.fillRows(); }, {}, QStringLiteral("duplicates")},
        {"largefiles-nothing-large", [](auto& t) { t.finishScan(LargeFileScanSummary{}); }, {}, {}},
        {"largefiles-incomplete", [incomplete](auto& t) { t.finishScan(incomplete); }, {}, {}},
        {"largefiles-filtered-empty", [](auto& t) { t.fillRows(); }, QStringLiteral("tax 2021 receipts"), {}},
        {"largefiles-placeholder", [](auto&) {}, {}, {}},
        {"largefiles-capsule-waiting",
         [](auto& t) {
             // Another step is the current one and large files stand in the list behind it. The
             // next sample makes large files the current step with nothing behind it.
             t.recordLastScan({ScanStep::cachesAndDevTools, {ScanStep::largeFiles}});
         },
         {},
         {}},
        {"largefiles-capsule-scanning",
         [](auto& t) {
             t.recordLastScan({ScanStep::largeFiles, {}});
         },
         {},
         {}},
        {"largefiles-capsule-not-scanned", [](auto& t) { t.recordLastScan({}); }, {}, {}},
        {"largefiles-extra-copies-sheet", [](auto& t) { t.requestExtraCopies(false); }, {}, {}},
        {"largefiles-extra-copies-icloud-note", [](auto& t) { t.requestExtraCopies(true); }, {}, {}},
        {"largefiles-icloud-confirm",
         [](auto& t) {
             t.fillRows();
             // Row 2 is the iCloud document, so fillRows has to run first.
             t.store->setPendingRemoveDownload(RemoveDownloadRequest{"r", {t.store->largeFiles()[2]}, 2, 1, true});
         },
         {},
         {}},
        {"largefiles-icloud-result",
         [this](auto& t) {
             t.fillRows();
             // home belongs to the base fixture and is used without t here, which is why this
             // lambda captures this while most others do not.
             const auto drive = home.path("Library/Mobile Documents/com~apple~CloudDocs");
             // The first filled list holds files with their sizes, 1.2 GB and 3.4 GB; the last one
             // holds a file with the reason it was left alone. The films are not among the rows,
             // since the result carries its own paths.
             ICloudDownloadReport report{
                 "r",
                 {},
                 {{(drive / "Scans/Tax return 2021.pdf").string(), 1'200'000'000},
                  {(drive / "Films/Trip.mov").string(), 3'400'000'000}},
                 {{(drive / "Films/Edit.mov").string(), "This file is open in an app. Quit the app, then try again."}}};
             t.store->setRemoveDownloadResult(RemoveDownloadResult{report, 1});
         },
         {},
         {}},
        {"largefiles-icloud-nothing-changed",
         [this](auto& t) {
             const auto drive = home.path("Library/Mobile Documents/com~apple~CloudDocs");
             // Here the list of changed files is empty and both entries carry a reason, so the
             // result has only failures to show. No rows are filled in behind it.
             ICloudDownloadReport report{
                 "r",
                 {},
                 {},
                 {{(drive / "Films/Edit.mov").string(), "This file is open in an app. Quit the app, then try again."},
                  {home.path("Movies/Local.mov").string(), "This file isn't stored in iCloud."}}};
             t.store->setRemoveDownloadResult(RemoveDownloadResult{report, 0});
         },
         {},
         {}},
        {"largefiles-trash-sheet",
         [](auto& t) {
             t.fillRows();
             // Selects all five rows, including the one fillRows has already selected, before the
             // sheet is requested, so the sheet opens on the full selection.
             for (const auto& row : t.store->largeFiles()) t.store->setLargeFileSelected(row.id, true);
             t.store->setShowLargeFileDeletionSheet(true);
         },
         {},
         {}},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        store = makeScanStore();
        sample.fill(*this);
        show(sample.search);
        // The view model exists only once the window has been created, so the chip cannot be
        // chosen in fill.
        if (!sample.chip.isEmpty())
            QMetaObject::invokeMethod(viewModel(), "selectCategory", Q_ARG(QString, sample.chip));
        shoot(sample.name, mode);
        // Closing here keeps the next round from replacing the store while a window is still bound
        // to it.
        closeWindow();
    }
}

// The capsule's spinner is drawn, not only placed: in the dark appearance
// its square holds pixels plainly brighter than the capsule's fill.
TEST_F(LargeFilesScreenshots, TheCapsuleDrawsItsSpinnerWhileTheScanIsOnItsWay) {
    AppearanceOverride moving(QStringLiteral("dark"), /*reduceMotion=*/false);
    store = makeScanStore();
    recordLastScan({ScanStep::largeFiles, {}});
    show();
    auto* window = shownWindow();
    QQuickItem* spinner = nullptr;
    // The condition also stores the item it finds, so the wait ends with spinner set.
    ASSERT_TRUE(QmlHarness::processUntil([&] {
        return (spinner = QmlHarness::shownItem(window->contentItem(), QStringLiteral("largeFiles.lastScan.spinner")));
    }));
    const QImage image = window->grabWindow();
    const QRectF area = spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height()));
    // The corner pixel stands for the bare fill, so the spinner must leave that corner of its
    // square empty. Scene units are used directly as pixel positions, which relies on a device
    // pixel ratio of 1.
    const QColor fill = image.pixelColor(area.toRect().topLeft());
    int drawn = 0;
    // Counts pixels whose grey value, from 0 to 255, lies more than 24 away from the fill in
    // either direction. With a fill of 40, a pixel of 60 is ignored and one of 70 counts. The
    // margin keeps faint edges from passing as dots.
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(fill.rgb())) > 24) ++drawn;
    EXPECT_GT(drawn, 12) << "an 18-point spinner draws its dots";
}

// Runs three sheets one after another in the same window. Each key has to clear its state in the
// store, or the old sheet would still be there to receive the next key.
TEST_F(LargeFilesScreenshots, TheLargeFileSheetsAnswerEscapeAndReturnThroughTheStore) {
    store = makeScanStore();
    requestExtraCopies(false);
    show();
    // Rows and selection are copied before the key, so that the comparison afterwards shows
    // cancelling left both untouched.
    const auto rows = store->largeFiles();
    const auto selection = store->largeFileSelection().ids();
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->pendingDuplicateCleanup()) << "Escape cancels the extra copies";
    EXPECT_EQ(store->largeFiles(), rows);
    EXPECT_EQ(store->largeFileSelection().ids(), selection);

    store->setPendingRemoveDownload(RemoveDownloadRequest{"r", {store->largeFiles()[2]}, 0, 0, false});
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->pendingRemoveDownload()) << "Escape cancels keeping files only in iCloud";

    store->setRemoveDownloadResult(RemoveDownloadResult{ICloudDownloadReport{"done", {}, {}, {}}, 0});
    key(Qt::Key_Return);
    EXPECT_FALSE(store->removeDownloadResult()) << "Return closes the result";
}

// The extra-copies sheet keeps its 580 by 500 minimum in a window of the
// main window's default size, and its list shows both sets in full.
TEST_F(LargeFilesScreenshots, TheExtraCopiesSheetIsAtLeastItsMinimumAndShowsMoreThanOneSet) {
    store = makeScanStore();
    requestExtraCopies(false);
    show({}, 900);
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(QmlHarness::processUntil([&] {
        return (sheet = QmlHarness::shownItem(shownWindow()->contentItem(), QStringLiteral("duplicateCleanupSheet")));
    }));
    EXPECT_GE(sheet->height(), 500);
    EXPECT_GE(sheet->width(), 580);
    auto* list = QmlHarness::shownItem(shownWindow()->contentItem(), QStringLiteral("duplicateCleanupSheet.list"));
    ASSERT_TRUE(list);
    // A card counts only if its whole rectangle lies within the visible part of the list, so one
    // that is cut off at the bottom does not. Both sets from requestExtraCopies have to pass.
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    int whole = 0;
    for (const int set : {0, 1}) {
        auto* card = QmlHarness::shownItem(shownWindow()->contentItem(),
                                           QStringLiteral("duplicateCleanupSheet.set.%1").arg(set));
        ASSERT_TRUE(card) << set;
        if (shown.contains(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())))) ++whole;
    }
    EXPECT_EQ(whole, 2);
}

// In a narrow window with the longest last-used filter, the controls and
// the rows stay inside the window, and on a row with copies the badge sits
// beside the folder and the last use, never over them.
TEST_P(LargeFilesScreenshots, ANarrowWindowKeepsTheControlsAndTheCopiesBadgeInTheirPlace) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    store = makeScanStore();
    // Written before the window opens, so the view starts with this filter and its label already
    // in place.
    store->defaults()->set(std::string(ageKey), static_cast<int>(LargeFileAgeThreshold::months6));
    fillRows();
    constexpr int narrow = 520;
    show({}, narrow);
    const auto rowName = QStringLiteral("largeFileRow.") + QString::fromStdString(store->largeFiles()[0].id);
    ASSERT_TRUE(QmlHarness::processUntil([&] { return item(QStringLiteral("largeFilesControls")) && item(rowName); }));
    auto* controls = item(QStringLiteral("largeFilesControls"));
    // Maps the right edge to the scene: its x may be at most 520, the window's width.
    EXPECT_LE(controls->mapToScene(QPointF(controls->width(), 0)).x(), narrow);
    auto* row = item(rowName);
    EXPECT_LE(row->mapToScene(QPointF(row->width(), 0)).x(), narrow);
    const auto sceneRect = [](QQuickItem* part) {
        return QRectF(part->mapToScene(QPointF(0, 0)), QSizeF(part->width(), part->height()));
    };
    auto* badge = item(rowName + QStringLiteral(".copiesBadge"));
    auto* location = item(rowName + QStringLiteral(".location"));
    auto* lastUsed = item(rowName + QStringLiteral(".lastUsed"));
    auto* size = item(rowName + QStringLiteral(".size"));
    ASSERT_TRUE(badge && location && lastUsed && size);
    ASSERT_TRUE(badge->isVisible());
    // On every row with copies, the badge lies inside the line that clips
    // it, so it is drawn in full.
    int withCopies = 0;
    for (const auto& file : store->largeFiles()) {
        const auto name = QStringLiteral("largeFileRow.") + QString::fromStdString(file.id);
        auto* copies = item(name + QStringLiteral(".copiesBadge"));
        auto* details = item(name + QStringLiteral(".details"));
        ASSERT_TRUE(copies && details) << file.id;
        // Rows without copies also have a badge item, only hidden, and item() finds it all the
        // same.
        if (!copies->isVisible()) continue;
        ++withCopies;
        EXPECT_TRUE(sceneRect(details).contains(sceneRect(copies))) << file.id;
        EXPECT_LE(sceneRect(item(name + QStringLiteral(".lastUsed"))).right(), sceneRect(copies).left()) << file.id;
    }
    // Exactly the two copies of the film. Without this count the loop would also pass if no badge
    // were visible at all.
    EXPECT_EQ(withCopies, 2);
    // The whole badge shows, and nothing else is under it.
    EXPECT_GE(badge->width(), badge->implicitWidth());
    // The overlap check below excuses parts of zero width, so a folder squeezed to nothing has to
    // be caught here.
    EXPECT_GT(location->width(), 0);
    for (auto* other : {location, lastUsed, size})
        EXPECT_FALSE(sceneRect(badge).intersects(sceneRect(other)) && other->width() > 0)
            << other->objectName().toStdString();
    shoot("largefiles-narrow", mode);
}

// A row's tooltips stay hidden once the list scrolls the row from under
// the pointer, until the pointer moves over it again.
TEST_F(LargeFilesScreenshots, ScrollingTheListHidesTheRowsTooltipsUntilThePointerMoves) {
    store = makeScanStore();
    std::vector<LargeFile> files;
    // Thirty rows give the list something to scroll. Each is one byte smaller than the one before,
    // from 900,000,000 down to 899,999,971, so no two tie when ordered by size.
    for (int k = 0; k < 30; ++k)
        files.push_back(
            file("Movies/Clip " + std::to_string(k) + ".mov", 900'000'000 - k, LargeFileCategory::video, 400));
    store->setLargeFiles(files);
    const auto& rows = store->largeFiles();
    store->largeFileDuplicates().finish(
        DuplicateIndex({{std::string(64, 'd'), {rows[0].id, rows[1].id}, 900'000'000}}));
    show({}, 700);
    const auto rowName = QStringLiteral("largeFileRow.") + QString::fromStdString(rows[0].id);
    ASSERT_TRUE(QmlHarness::processUntil([&] { return item(rowName + QStringLiteral(".copiesBadge")); }));
    auto* row = item(rowName);
    auto* badge = item(rowName + QStringLiteral(".copiesBadge"));
    ASSERT_TRUE(row && badge);
    const auto showsToolTips = [&] { return row->property("showsToolTips").toBool(); };
    const auto onBadge = badge->mapToScene({badge->width() / 2, badge->height() / 2}).toPoint();
    QTest::mouseMove(shownWindow(), onBadge);
    EXPECT_TRUE(QmlHarness::processUntil(showsToolTips));

    QQuickItem* list = nullptr;
    // Climbs from the row through its visual parents to the nearest list. Only the start of the
    // name is compared, because the rest of it can vary.
    for (auto* at = row->parentItem(); at && !list; at = at->parentItem())
        if (at->objectName().startsWith(QLatin1String("largeFiles.list."))) list = at;
    ASSERT_TRUE(list);
    // Setting contentY moves the rows without any mouse event, which is the case being tested.
    // Keep the distance small: row is used again below, and a view may destroy delegates that are
    // scrolled far away.
    list->setProperty("contentY", 200);
    EXPECT_TRUE(QmlHarness::processUntil([&] { return !showsToolTips(); }))
        << "the row moved away from under the pointer";

    list->setProperty("contentY", 0);
    // Waits until the row lies under the old pointer position again; moving earlier could land on
    // another row.
    ASSERT_TRUE(QmlHarness::processUntil([&] { return row->contains(row->mapFromScene(onBadge)); }));
    // Two pixels aside, so that the position differs from the last one and counts as a real
    // movement.
    QTest::mouseMove(shownWindow(), onBadge + QPoint(2, 0));
    EXPECT_TRUE(QmlHarness::processUntil(showsToolTips));
}

// At the window's default size and its smallest, the extra-copies sheet
// names each copy's folder from "~" as the list does; a short one shows
// whole, and only one too long for its line is shortened.
TEST_P(LargeFilesScreenshots, TheExtraCopiesSheetNamesFoldersFromTheHomeAndShortensOnlyWhatDoesNotFit) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    const std::string deep =
        "Documents/Clients/Acme Corporation International/Quarterly Reports And Statements/"
        "Archive Of Final Signed Versions/2024";
    for (const int height : {700, 600}) {
        SCOPED_TRACE(height);
        store = makeScanStore();
        fillRows();
        auto near = file("Music/Mixtape.mp3", 6'000'000, LargeFileCategory::audio, 500);
        auto far = file(deep + "/Mixtape.mp3", 6'000'000, LargeFileCategory::audio, 500);
        DuplicateCleanupRequest request;
        request.sets.push_back({std::string(64, 'd'), {near, far}, near.id});
        store->setPendingDuplicateCleanup(request);
        show({}, 980, height);
        ASSERT_TRUE(QmlHarness::processUntil([&] {
            return item(QStringLiteral("duplicateCleanupSheet.copy.0.0.folder")) &&
                   item(QStringLiteral("duplicateCleanupSheet.copy.0.1.folder"));
        }));
        auto* sheet = item(QStringLiteral("duplicateCleanupSheet"));
        ASSERT_TRUE(sheet);
        const QRectF bounds = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
        // Keyed by the text, so the test does not depend on the order in which the sheet lists the
        // two copies. The text property keeps the full path even when the line shows it shortened.
        std::map<QString, QQuickItem*> folders;
        for (const int copy : {0, 1}) {
            auto* folder = item(QStringLiteral("duplicateCleanupSheet.copy.0.%1.folder").arg(copy));
            ASSERT_TRUE(folder) << copy;
            folders[folder->property("text").toString()] = folder;
            const QRectF at = folder->mapRectToScene(QRectF(0, 0, folder->width(), folder->height()));
            EXPECT_LE(at.right(), bounds.right()) << copy;
        }
        const QString nearText = QStringLiteral("~/Music");
        const QString farText = QStringLiteral("~/") + QString::fromStdString(deep);
        // Checked before the lookups below, because operator[] on a map would add a null item for
        // a missing key.
        ASSERT_TRUE(folders.contains(nearText) && folders.contains(farText));
        EXPECT_FALSE(folders[nearText]->property("truncated").toBool()) << "a short folder shows whole";
        EXPECT_TRUE(folders[farText]->property("truncated").toBool()) << "a long one is shortened to its line";
        shoot(height == 700 ? "extra-copies-sheet-default" : "extra-copies-sheet-smallest", mode);
        // Window before store, as in TearDown, since the next height starts with a new store.
        closeWindow();
        store.reset();
    }
}

// Runs each TEST_P once per appearance, while the TEST_F cases run once. The strings serve both as
// the appearance to apply and as the ending of the picture names.
INSTANTIATE_TEST_SUITE_P(Appearances, LargeFilesScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::LargeFiles
