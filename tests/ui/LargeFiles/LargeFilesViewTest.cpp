/*
 * Checks the large files list at two levels: the row signals its model sends, and the rows a real
 * window draws. Both publish made-up scans into a KestroStore, remove rows from it through the
 * same helpers, and take the view model's visibleIDs() as the expected order. The signal test
 * rebuilds the rows from signals alone and compares them with that order; the window tests load
 * LargeFilesView, find items by objectName, then click or measure them. The store has to outlive
 * whatever reads it, which fixes the order of both TearDown methods.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QAbstractItemModelTester>
#include <QTest>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Services/Store/StoreFixture.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Views/LargeFiles/LargeFilesViewModel.h"
#include "support/QmlHarness.h"
#include "ui/DrawnListRows.h"

namespace vantorel::LargeFiles {
namespace {

using fixtures::QmlHarness;

// The rows a view holds, kept only from the model's signals: an insertion
// reads the rows it names, a change reads them again, a removal forgets
// them and a reset reads everything.
class ViewMirror {
public:
    // Connects first and then reads the rows already there, so a mirror made over a filled model
    // starts out equal to it. The model is held by reference and must outlive the mirror.
    explicit ViewMirror(QAbstractItemModel& model) : model_(model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                         [this](const QModelIndex&, int first, int last) {
                             // rowsInserted comes after the model holds the new rows, so they can
                             // be read by their final numbers. They are gathered first and put in
                             // as one block: [a, b] with first 1 and last 2 becomes [a, x, y, b].
                             std::vector<std::string> read;
                             for (int row = first; row <= last; ++row) read.push_back(idAt(row));
                             ids_.insert(ids_.begin() + first, read.begin(), read.end());
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                         [this](const QModelIndex&, int first, int last) {
                             // Qt's last row is inclusive while erase() takes an end past the
                             // last, hence the + 1: first 2 and last 4 forget three rows.
                             ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // at() checks the range, so a change naming a row the mirror does not
                             // hold throws instead of writing outside the vector.
                             for (int row = from.row(); row <= to.row(); ++row) ids_.at(row) = idAt(row);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] { readAll(); });
        // A move is only noted, not applied to ids_, so the mirror's order can be relied on only
        // while sawMove() is false.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context_, [this] { moved_ = true; });
        readAll();
    }
    const std::vector<std::string>& ids() const { return ids_; }
    bool sawMove() const { return moved_; }

private:
    std::string idAt(int row) const { return model_.index(row, 0).data(RowIDRole).toString().toStdString(); }
    void readAll() {
        ids_.clear();
        for (int row = 0; row < model_.rowCount(); ++row) ids_.push_back(idAt(row));
    }

    QAbstractItemModel& model_;
    // Receiver of the connections: when it is destroyed with the mirror, Qt drops them, and no
    // lambda is called with a dangling this.
    QObject context_;
    std::vector<std::string> ids_;
    bool moved_ = false;
};

// Fifteen files under `home`, two of them videos; every category the chips name.
std::vector<LargeFile> scannedFiles(const std::filesystem::path& home, int round) {
    static const std::pair<const char*, LargeFileCategory> kinds[] = {
        {"Movies/Trip %.mov", LargeFileCategory::video},     {"Music/Set %.flac", LargeFileCategory::audio},
        {"Pictures/Raw %.png", LargeFileCategory::image},    {"Documents/Scan %.pdf", LargeFileCategory::pdf},
        {"Downloads/Old %.zip", LargeFileCategory::archive},
    };
    std::vector<LargeFile> files;
    for (int k = 0; k < 15; ++k) {
        // The first two files are videos; the rest cycle through the other four kinds, starting at
        // pdf because k = 2 gives index 3. Over k = 2 to 14 that makes four pdfs and three each of
        // audio, image and archive.
        const auto& [pattern, category] = k < 2 ? kinds[0] : kinds[1 + (k % 4)];
        std::string relative(pattern);
        // With k below 100, each pair of round and k gets its own number, so files of different
        // rounds never share a path: round 2 and k = 3 give "Downloads/Old 203.zip".
        relative.replace(relative.find('%'), 1, std::to_string(round * 100 + k));
        LargeFile::Fields fields;
        fields.path = home / relative;
        // Within a round, sizes fall by 7,000,000 bytes per file, so no two are equal. A later
        // round takes one byte more off: k = 1 in round 3 is 992,999,997 bytes. Files with the
        // same k therefore stay neighbours by size across rounds.
        fields.sizeBytes = int64_t{1'000'000'000} - k * 7'000'000 - round;
        fields.category = category;
        files.push_back(LargeFile::make(fields, home));
    }
    return files;
}

// A scan as the store publishes one: the list emptied, then the rows merged
// in batches where they belong, `between` run after each publication (a
// window draws between them).
void publishScan(KestroStore& store, std::vector<LargeFile> files, const std::function<void()>& between = {}) {
    store.setIsScanningLargeFiles(true);
    store.setLargeFiles({});
    // Fifteen files go out in batches of 4, 4, 4 and 3, with std::min cutting the last one short.
    // `between` then runs five times: once on the emptied list, before each later batch, and after
    // the last one. An empty `between` is skipped, since calling an empty std::function throws.
    for (std::size_t from = 0; from < files.size(); from += 4) {
        if (between) between();
        std::vector<LargeFile> batch(files.begin() + static_cast<long>(from),
                                     files.begin() + static_cast<long>(std::min(files.size(), from + 4)));
        store.mergeLargeFileArrivals(batch);
    }
    if (between) between();
    store.setIsScanningLargeFiles(false);
}

// Moves `count` of the rows shown to the Trash, as a removal publishes it.
void removeShown(KestroStore& store, const std::vector<std::string>& shown, std::size_t count) {
    // The ids are collected before the erase begins, so the predicate does not read `shown` while
    // the store and the rows are changing.
    std::set<std::string> gone;
    // Takes every second row, so the rows that go have staying rows between them: with five shown
    // and a count of 2, rows 0 and 2 go and rows 1, 3 and 4 close up. A short list ends the loop
    // before `count` is reached.
    for (std::size_t k = 0; k < shown.size() && gone.size() < count; k += 2) gone.insert(shown[k]);
    store.eraseLargeFilesIf([&](const LargeFile& file) { return gone.contains(file.id); }, true);
}

// Joins a store and a view model without any window, so what is tested is the model's signals and
// not the drawing.
class LargeFilesListSignalsTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        model.setStore(store.get());
    }
    void TearDown() override {
        // The model is a member and lives on past TearDown, so it is detached before the store it
        // points to is destroyed.
        model.setStore(nullptr);
        store.reset();
    }
    std::unique_ptr<KestroStore> store;
    LargeFilesViewModel model;
};

// A table of changes, each under every chip, order and search: after each,
// the rows the signals leave a view with are the plan.
TEST_F(LargeFilesListSignalsTest, TheRowsAViewIsToldAreThePlanAfterEveryChange) {
    // Qt's tester checks the model's own consistency as signals arrive, and in Fatal mode a breach
    // aborts the run. The tester and the mirror both watch the object rows() returns here, so the
    // model has to keep that same object through all the changes below.
    QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ViewMirror view(*model.rows());
    std::vector<std::string> chips{"all"};
    for (const auto category : {LargeFileCategory::video, LargeFileCategory::audio, LargeFileCategory::image,
                                LargeFileCategory::pdf, LargeFileCategory::archive})
        chips.emplace_back(rawValue(category));
    static const char* const queries[] = {"", "o", "set"};
    struct Change {
        const char* name;
        std::function<void(int round)> apply;
    };
    const std::vector<Change> changes = {
        {"a scan", [&](int round) { publishScan(*store, scannedFiles(home.path(""), round)); }},
        {"a removal of shown rows", [&](int) { removeShown(*store, model.visibleIDs(), 2); }},
        {"a removal of every shown row", [&](int) { removeShown(*store, model.visibleIDs(), 100); }},
        {"rows leaving without a publication of none",
         [&](int) {
             // back() needs a row, so an empty store leaves this change without effect. The id is
             // copied out, so the predicate compares against a value of its own and not against a
             // row being erased.
             const auto all = store->largeFiles().values();
             if (all.empty()) return;
             const auto id = all.back().id;
             store->eraseLargeFilesIf([&](const LargeFile& file) { return file.id == id; });
         }},
        {"a whole new list",
         [&](int round) {
             auto files = scannedFiles(home.path(""), round + 7);
             // Keeps k = 0 to 8, which still covers all five categories.
             files.resize(9);
             store->setLargeFiles(files);
         }},
        {"arrivals under the list",
         [&](int round) {
             // These land among the nine rows of the change before. In the first pass that list
             // uses number 13 and the arrivals 20, so files with the same k differ by 7 bytes and,
             // ordered by size, each arrival belongs right beside its counterpart.
             auto files = scannedFiles(home.path(""), round + 13);
             files.resize(5);
             store->mergeLargeFileArrivals(files);
         }},
    };
    // Raised before each scan and each change, so one combination of chip, order and search uses
    // seven numbers: the first takes 1 for its opening scan and 2 to 7 for the six changes.
    int round = 0;
    for (const auto& chip : chips)
        for (const auto sort : SortOptions::allCases)
            for (const auto* query : queries) {
                const auto sortName = std::string(SortOptions::rawValue(sort));
                // The scan comes before the choices, so each combination starts from a full list
                // of fifteen files, whatever the last changes of the previous one left, and the
                // chosen chip has files to show.
                publishScan(*store, scannedFiles(home.path(""), ++round));
                model.selectCategory(QString::fromStdString(chip));
                model.selectSort(QString::fromStdString(sortName));
                model.setSearchQuery(QString::fromLatin1(query));
                for (const auto& change : changes) {
                    SCOPED_TRACE(chip + ", " + sortName + ", \"" + query + "\": " + change.name);
                    change.apply(++round);
                    // A chip that lost its rows reads as "all"; the plan says which.
                    std::vector<std::string> held;
                    // Three separate answers are compared with the plan: the rows the model holds,
                    // the rows its signals described, and its row count. When the first agrees and
                    // the second does not, the model's content is right but its signals told a
                    // view something else.
                    for (const auto& row : model.rows()->rows()) held.emplace_back(row.key());
                    ASSERT_EQ(held, model.visibleIDs());
                    ASSERT_EQ(view.ids(), model.visibleIDs());
                    ASSERT_EQ(model.rows()->rowCount(), static_cast<int>(model.visibleIDs().size()));
                }
            }
    EXPECT_FALSE(view.sawMove());
}

// Stands in for the desktop, so a click opens nothing on the machine running the test. It keeps
// the URLs and reports success at once, so callers carry on as if the file had opened.
struct LargeFilesRecordingLauncher : DesktopLauncher {
    std::vector<QUrl> opened;
    void showItemsInFileManager(const QStringList&, std::function<void(bool)> done) override { done(true); }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    void setClipboardText(const QString&) override {}
};

// Keeps the paths asked to be revealed instead of showing them in a file manager.
struct LargeFilesRecordingDesktop : FinderReveal::Desktop {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url); }
    void setClipboardText(const std::string&) override {}
};

// Shows the view in a real window over a store the test fills, with the launcher and the reveal
// desktop replaced by recorders. The recorders are installed process-wide in SetUp, so TearDown
// has to take them out again.
class LargeFilesViewTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        DesktopLauncher::setShared(launcher);
        FinderReveal::setDesktop(desktop);
    }
    void TearDown() override {
        // The window goes first because its QML is bound to the store; the recorders are removed
        // last, when no view is left to call them.
        window_.reset();
        store.reset();
        FinderReveal::setDesktop(nullptr);
        DesktopLauncher::setShared(nullptr);
    }
    void show() {
        // The fixture's unique_ptr owns the store, so the QML engine's garbage collector must
        // never delete it.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    LargeFilesView {
        anchors.fill: parent
        store: window.store
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", 900}, {"height", 600}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* item(const QString& name) { return find(window()->contentItem(), name); }
    // Searches depth first through the visual children, the root included, and returns the first
    // match or null. It follows childItems() because items a view creates are reached by their
    // visual parent. The root must not be null.
    static QQuickItem* find(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }
    void click(QQuickItem* target, QPointF at = {-1, -1}) {
        // A negative x stands for "no point given" and picks the centre: a 100 by 40 item is
        // clicked at (50, 20). Points are in the item's own coordinates and are mapped to the
        // scene before the click.
        if (at.x() < 0) at = {target->width() / 2, target->height() / 2};
        QTest::mouseClick(window(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        QmlHarness::process(50);
    }

    // The tab's view model, as the view made it.
    LargeFilesViewModel* tab() {
        return qvariant_cast<LargeFilesViewModel*>(item(QStringLiteral("largeFilesView"))->property("viewModel"));
    }
    QQuickItem* list() {
        // The list's objectName ends in its current identity, so it is looked up anew at each use;
        // a pointer kept across a change of identity could name another list. Returns null while
        // no such item exists.
        return find(window()->contentItem(), QStringLiteral("largeFiles.list.") + tab()->listIdentity());
    }

    // The rows drawn in the list's viewport, top to bottom: each delegate
    // shown (not faded out, not put aside for reuse) that the viewport meets.
    std::vector<std::pair<qreal, std::string>> drawnRows() { return fixtures::drawnListRows(list()); }
    // The plan's rows that the viewport meets, with the top each is drawn at.
    std::vector<std::pair<qreal, std::string>> plannedRows() {
        std::vector<std::pair<qreal, std::string>> planned;
        auto* view = list();
        const auto ids = tab()->visibleIDs();
        // No list or no rows gives an empty plan, which matches a list that draws nothing.
        if (!view || ids.empty()) return planned;
        const qreal top = view->property("contentY").toReal();
        const qreal bottom = top + view->height();
        const qreal rowHeight = rowHeight_;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const qreal y = static_cast<qreal>(k) * rowHeight;
            // A row that only touches an edge does not count. With rows of 50, contentY 120 and a
            // height of 200, the viewport spans 120 to 320: row 1 ends at 100 and is out, rows 2
            // to 6 are in, and row 7 starts at 350 and is out.
            if (y + rowHeight <= top || y >= bottom) continue;
            planned.emplace_back(y, ids[k]);
        }
        return planned;
    }
    // Waits for the list's transitions to end with the plan drawn; says
    // what was drawn when it never was.
    ::testing::AssertionResult drawsThePlan() {
        // Both sides are computed again at each try and compared exactly, tops included, so a row
        // still sliding or a leftover row keeps the wait going until it settles or time runs out.
        if (QmlHarness::processUntil([&] { return list() && drawnRows() == plannedRows(); }, 15'000))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "plan:";
        for (const auto& [y, id] : plannedRows()) failure << "\n  " << y << " " << id;
        failure << "\ndrawn:";
        for (const auto& [y, id] : drawnRows()) failure << "\n  " << y << " " << id;
        return failure;
    }

    // Has to be measured from a drawn row before plannedRows() is used: at 0, each row of an
    // unscrolled list counts as outside the viewport and the plan comes out empty.
    qreal rowHeight_ = 0;
    std::unique_ptr<KestroStore> store;
    std::shared_ptr<LargeFilesRecordingLauncher> launcher = std::make_shared<LargeFilesRecordingLauncher>();
    std::shared_ptr<LargeFilesRecordingDesktop> desktop = std::make_shared<LargeFilesRecordingDesktop>();

private:
    // Declared before window_, so it is destroyed after it.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

// Clicks the parts of one row in turn, checking the selection after each: the preview and the
// location act without ticking the row, the size ticks it, and the check box unticks it. The last
// click relies on the tick left by the one before.
TEST_F(LargeFilesViewTest, TheThumbnailPreviewsTheLocationRevealsAndAnywhereElseTicks) {
    const auto picture = home.path("Pictures/Beach.png");
    std::filesystem::create_directories(picture.parent_path());
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // The picture is really written to disk, because the thumbnail awaited at the end is made from
    // the file itself.
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    LargeFile::Fields fields;
    fields.path = picture;
    fields.sizeBytes = 700'000'000;
    fields.category = LargeFileCategory::image;
    store->setLargeFiles({LargeFile::make(fields, home.path(""))});
    show();
    const auto id = QString::fromStdString(store->largeFiles()[0].id);
    const auto row = QStringLiteral("largeFileRow.") + id;
    ASSERT_TRUE(item(row));

    click(item(row + QStringLiteral(".preview")));
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0].toLocalFile(), id);
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    click(item(row + QStringLiteral(".location")), {4, 4});
    ASSERT_EQ(desktop->revealed.size(), 1u);
    EXPECT_EQ(desktop->revealed[0].string(), id.toStdString());
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    click(item(row + QStringLiteral(".size")));
    EXPECT_TRUE(store->largeFileSelection().ids().contains(id.toStdString()));
    click(item(row + QStringLiteral(".check")));
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    // The picture's own thumbnail replaces the symbol.
    auto* thumbnail = item(row + QStringLiteral(".thumbnail"));
    ASSERT_TRUE(thumbnail);
    // The thumbnail need not be ready when the row appears, so the property is polled instead of
    // read once.
    EXPECT_TRUE(QmlHarness::processUntil([&] { return thumbnail->property("hasThumbnail").toBool(); }, 30'000));
}

// A folder the scan could not read is told under the files it did find.
TEST_F(LargeFilesViewTest, TheListEndsWithTheFoldersTheScanCouldNotRead) {
    LargeFile::Fields fields;
    fields.path = home.path("Movies/Trip.mov");
    fields.sizeBytes = 900'000'000;
    fields.category = LargeFileCategory::video;
    store->setLargeFiles({LargeFile::make(fields, home.path(""))});
    // No folder is actually made unreadable: the summary is filled by hand and stored before the
    // window opens, so the view finds it on its first load.
    LargeFileScanSummary summary;
    summary.unreadableRoots.push_back({home.path("Private"), "Permission denied"});
    store->setLargeFileScanSummary(summary);
    show();
    ASSERT_TRUE(item(QStringLiteral("largeFileRow.") + QString::fromStdString(store->largeFiles()[0].id)));
    auto* card = QmlHarness::shownItem(window()->contentItem(), QStringLiteral("largeFiles.listSummaryCard"));
    ASSERT_TRUE(card) << "the list has no summary at its end";
    EXPECT_EQ(card->property("unreadable").toStringList().size(), 1);
}

// After a scan and after a removal, under every chip, the list draws the
// plan's rows and nothing else: no row that left stays drawn under the new ones.
TEST_F(LargeFilesViewTest, AfterAScanAndARemovalUnderEveryChipTheListDrawsThePlan) {
    store->setHasFullDiskAccess(true);
    publishScan(*store, scannedFiles(home.path(""), 0));
    show();
    ASSERT_TRUE(QmlHarness::processUntil([&] { return !drawnRows().empty(); }));
    {
        auto* content = qvariant_cast<QQuickItem*>(list()->property("contentItem"));
        // Delegates are told from the content item's other children by their rowID property. The
        // last one found sets the height, as plannedRows() takes all rows to be equally tall.
        for (auto* item : content->childItems())
            if (item->property("rowID").isValid()) rowHeight_ = item->height();
        ASSERT_GT(rowHeight_, 0);
    }
    std::vector<std::string> chipIDs;
    for (const auto& chip : tab()->chipRow().chips)
        if (chip.id != "duplicates") chipIDs.push_back(chip.id);
    // Without this, a missing chip row would let the loop below pass having checked little or
    // nothing.
    ASSERT_GE(chipIDs.size(), 5u);
    // Changes come while the list still moves rows from the last one.
    const auto drawing = [] { QmlHarness::process(30); };
    int round = 0;
    for (const auto& chip : chipIDs) {
        SCOPED_TRACE(chip);
        tab()->selectCategory(QString::fromStdString(chip));
        ASSERT_TRUE(drawsThePlan()) << "under the chip";
        publishScan(*store, scannedFiles(home.path(""), ++round), drawing);
        // The chip chosen again after the scan, as a user does.
        tab()->selectCategory(QString::fromStdString(chip));
        ASSERT_TRUE(drawsThePlan()) << "after a scan";
        // This time the chip is not chosen again, so the scan's arrivals alone have to bring the
        // list to the plan.
        publishScan(*store, scannedFiles(home.path(""), ++round), drawing);
        ASSERT_TRUE(drawsThePlan()) << "after a scan under the chip";
        removeShown(*store, tab()->visibleIDs(), 1);
        drawing();
        // visibleIDs() is read again, so this takes the row that is now first, while the list may
        // still be closing the gap from the removal just before.
        removeShown(*store, tab()->visibleIDs(), 1);
        ASSERT_TRUE(drawsThePlan()) << "after removals";
        publishScan(*store, scannedFiles(home.path(""), ++round), drawing);
        // There is no wait for the plan between the scan and this removal, so rows can leave while
        // the last batch is still moving into place.
        removeShown(*store, tab()->visibleIDs(), 3);
        ASSERT_TRUE(drawsThePlan()) << "after a removal during a scan's arrivals";
    }
}

}  // namespace
}  // namespace vantorel::LargeFiles
