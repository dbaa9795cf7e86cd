/*
 * Checks the browser caches page from its view model up to the drawn window. A refresh reads the
 * list of browsers into rows; ticking or reviewing rows makes some of them pending; confirming
 * hands those to the store, whose cleanup result comes back as the page's message and receipt. The
 * tests control both ends: the browsers come from a list they can edit, and the cleaner only
 * records what it was given. Editing that list changes nothing on the page until it is read again,
 * and a cleanup has to be waited for, because it ends later than confirm().
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "Platform/RunningApps.h"
#include "Services/Store/StoreFixture.h"
#include "Views/BrowserCaches/BrowserCachesViewModel.h"
#include "support/EventPump.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "support/FixedRunningApps.h"

namespace vantorel::BrowserCaches {
namespace {

// Holds a store and a view model that has already read its browsers, so most tests begin with
// three rows and nothing selected.
class BrowserCachesViewModelTest : public testing::StoreTest {
protected:
    void SetUp() override {
        // The dependencies are changed before the store is made, because they are moved into it.
        auto made = dependencies();
        made.runningApps = std::make_shared<FixedRunningApps>();
        // Touches no disk. Every folder handed over counts as moved at 1000 bytes each, so a
        // browser with 3 folders gives 3 moved and 3000 bytes, which the receipt shows as 3 KB.
        made.cleanBrowserCaches = [this](const std::vector<BrowserCacheEntry>& entries) {
            handed.push_back(entries);
            BrowserCacheCleanReport report;
            for (const auto& entry : entries)
                for (const auto& folder : entry.folders) report.movedFolders.push_back(folder);
            report.moved = static_cast<int>(report.movedFolders.size());
            report.bytes = 1000 * report.moved;
            return report;
        };
        store = makeStore(std::move(made));
        // Copies the list afresh on each read, so a test changes what is installed by editing the
        // member and refreshing.
        model.setBrowserSource([this] { return installed; });
        model.setStore(store.get());
        // Follows the model's signals through the whole test and aborts on the first one that
        // breaks the item model contract, such as a row count that does not match the rows
        // announced.
        tester = std::make_unique<QAbstractItemModelTester>(model.browsers(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The rows are there when this returns, without waiting for events. Only load(), used
        // further down, reads on a worker.
        model.refresh();
    }

    static BrowserCacheEntry browser(std::string id, std::string name, int folders) {
        BrowserCacheEntry entry{std::move(id), std::move(name), "/Applications/" + name + ".app", {}};
        // The folders are numbered from 0: two for com.brave.Browser end in com.brave.Browser0 and
        // com.brave.Browser1. They are mere paths and nothing is created on the disk. A count of 0
        // leaves the browser without folders.
        for (int i = 0; i < folders; ++i)
            entry.folders.push_back("/home/Library/Caches/" + entry.id + std::to_string(i));
        return entry;
    }
    QVariant field(int row, BrowserListModel::Role role) {
        return model.browsers()->data(model.browsers()->index(row), role);
    }

    // The tests address rows by position: 0 is Brave with 2 folders, 1 is Chrome with 3, and 2 is
    // Firefox with none, for the cases where there is nothing to clean.
    std::vector<BrowserCacheEntry> installed{browser("com.brave.Browser", "Brave", 2),
                                             browser("com.google.Chrome", "Chrome", 3),
                                             browser("org.mozilla.firefox", "Firefox", 0)};
    // One element for each cleanup that ran, holding the browsers it was given. After a confirm,
    // read it only once the store has stopped cleaning.
    std::vector<std::vector<BrowserCacheEntry>> handed;
    // The order of these three matters. Members are destroyed from the last to the first, so the
    // tester goes before the model it watches, and the model before the store it points to.
    std::unique_ptr<KestroStore> store;
    BrowserCachesViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The first read runs on a worker; until it answers the page is looking,
// never "none found", however long the desktop takes to list its programs.
TEST_F(BrowserCachesViewModelTest, ThePageIsLoadingUntilItsFirstReadAnswers) {
    // A gate for the worker: the read cannot finish before the test opens it, so the loading state
    // can be observed without racing against time.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A page of its own, because the fixture's model has already been read.
    BrowserCachesViewModel page;
    page.setBrowserSource([this, released] {
        // Blocks the thread that reads. If load() read on the calling thread, the test would hang
        // here instead of reaching the checks below.
        released.wait();
        return installed;
    });
    // Already true before load() is called, so a page drawn in between does not claim that there
    // are no browsers.
    EXPECT_TRUE(page.isLoading());
    page.load();
    fixtures::QmlHarness::process(50);
    EXPECT_TRUE(page.isLoading()) << "still reading";
    // False both while reading and when nothing was found; isLoading() is what tells the two
    // apart.
    EXPECT_FALSE(page.hasBrowsers());
    release.set_value();
    // The answer reaches the page through the event loop, so events have to be pumped; simply
    // blocking the thread would never see it arrive.
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.browsers()->rowCount(), 3);
    EXPECT_TRUE(page.hasBrowsers());

    // Nothing installed reads as none found, once read.
    BrowserCachesViewModel empty;
    empty.setBrowserSource([] { return std::vector<BrowserCacheEntry>{}; });
    empty.load();
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !empty.isLoading(); }));
    EXPECT_FALSE(empty.hasBrowsers());
}

TEST_F(BrowserCachesViewModelTest, RowsSayHowManyCacheFoldersEachBrowserHas) {
    ASSERT_EQ(model.browsers()->rowCount(), 3);
    EXPECT_EQ(field(0, BrowserListModel::CaptionRole).toString(), "2 cache folders");
    // Zero has a sentence of its own instead of "0 cache folders".
    EXPECT_EQ(field(2, BrowserListModel::CaptionRole).toString(), "No accessible cache folders found");
    EXPECT_FALSE(field(2, BrowserListModel::HasFoldersRole).toBool());
    EXPECT_FALSE(model.hasSelection()) << "nothing is ticked by itself";

    model.selectAll();
    EXPECT_EQ(model.selected(), (std::set<std::string>{"com.brave.Browser", "com.google.Chrome"}))
        << "a browser without folders is never selected";
    // Ticking the row directly is ignored as well, so the rule holds for single rows and not only
    // for selectAll().
    model.setSelected(2, true);
    EXPECT_FALSE(field(2, BrowserListModel::IsSelectedRole).toBool());
}

TEST_F(BrowserCachesViewModelTest, ABrowserWhoseFoldersVanishLeavesTheSelectionOnRefresh) {
    model.selectAll();
    // Chrome stays installed but has nothing left to clean. The selection is kept by ID, so the
    // refresh has to drop the IDs that can no longer be selected, or a later review would include
    // them.
    installed[1].folders.clear();
    model.refresh();
    EXPECT_EQ(model.selected(), (std::set<std::string>{"com.brave.Browser"}));
}

TEST_F(BrowserCachesViewModelTest, RefreshingChangesRowsInPlaceAndNeverEmptiesTheList) {
    // The spies are created after the first refresh in SetUp(), so they count only what this test
    // causes.
    QSignalSpy removed(model.browsers(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.browsers(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.browsers(), &QAbstractItemModel::dataChanged);
    // Same ID, five folders instead of three: the row has to be recognised as the same one and
    // updated. A model that removed and inserted it again would show up in the removal count.
    installed[1] = browser("com.google.Chrome", "Chrome", 5);
    model.refresh();
    EXPECT_EQ(model.browsers()->rowCount(), 3);
    EXPECT_EQ(field(1, BrowserListModel::CaptionRole).toString(), "5 cache folders");
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1) << "only the row that changed";

    // A browser that is gone leaves alone; the others stay where they are.
    installed.erase(installed.begin());
    model.refresh();
    // Still no reset, so the view keeps its other delegates and its place in the list. Chrome
    // moves up from row 1 to row 0.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(model.browsers()->rowCount(), 2);
    EXPECT_EQ(field(0, BrowserListModel::TitleRole).toString(), "Chrome");
}

// One program met twice (its application and its desktop entry) is one
// row over the folders of both, while its channels stay rows of their own;
// a cleanup's result line stays through a Refresh.
TEST_F(BrowserCachesViewModelTest, OneRowPerProgramAndTheResultLineSurvivesRefresh) {
    auto entry = browser("google-chrome", "Chrome", 1);
    // One folder is already among Chrome's three and one is new. Together that makes 3 + 2 - 1 =
    // 4, so a merge that counted the shared folder twice would say 5.
    entry.folders = {installed[1].folders[0], "/home/.cache/google-chrome"};
    // Placed right behind Chrome, ahead of Firefox. The two channels go to the end, and the merged
    // rows keep that order.
    installed.insert(installed.begin() + 2, entry);
    installed.push_back(browser("google-chrome-beta", "Google Chrome (beta)", 1));
    installed.push_back(browser("google-chrome-unstable", "Google Chrome (dev)", 1));
    model.refresh();
    std::vector<QString> titles;
    for (int row = 0; row < model.browsers()->rowCount(); ++row)
        titles.push_back(field(row, BrowserListModel::TitleRole).toString());
    EXPECT_EQ(titles,
              (std::vector<QString>{"Brave", "Chrome", "Firefox", "Google Chrome (beta)", "Google Chrome (dev)"}));
    EXPECT_EQ(field(1, BrowserListModel::CaptionRole).toString(), "4 cache folders");
    // A single folder takes the singular.
    EXPECT_EQ(field(3, BrowserListModel::CaptionRole).toString(), "1 cache folder");

    // Reviews one row without ticking it first.
    model.reviewRow(1);
    model.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->browserCacheCleanup().isCleaning; }, 3000));
    ASSERT_EQ(handed.size(), 1u);
    // A single entry reaches the cleaner for the two that were read, so the merge applies to the
    // work and not just to the display.
    ASSERT_EQ(handed[0].size(), 1u);
    EXPECT_EQ(handed[0][0].folders.size(), 4u) << "the folders of both entries are cleaned";
    const auto line = model.message();
    // Needed for the last comparison, which two empty messages would also satisfy.
    ASSERT_FALSE(line.isEmpty());
    model.refresh();
    EXPECT_EQ(model.message(), line);
}

TEST_F(BrowserCachesViewModelTest, TheConfirmationListsThePendingBrowsersAndCancelKeepsEverything) {
    // Nothing is ticked yet, so there is nothing to ask about.
    model.reviewSelected();
    EXPECT_FALSE(model.isConfirming()) << "an empty list opens nothing";

    model.selectAll();
    model.reviewSelected();
    EXPECT_TRUE(model.isConfirming());
    EXPECT_EQ(model.confirmationMessage(), "Brave, Chrome");
    model.dismissConfirmation();
    EXPECT_FALSE(model.isConfirming());
    // Cancelling closes the question only. The pending browsers and the ticks stay as they were,
    // and the cleaner has not been called.
    EXPECT_EQ(model.pending().size(), 2u);
    EXPECT_EQ(model.selected().size(), 2u);
    EXPECT_TRUE(handed.empty());
}

TEST_F(BrowserCachesViewModelTest, TheConfirmationHasACardForEachPendingBrowser) {
    model.selectAll();
    model.reviewSelected();
    ASSERT_EQ(model.pendingBrowsers()->rowCount(), 2);
    EXPECT_EQ(model.pendingBrowsers()->data(model.pendingBrowsers()->index(0), BrowserListModel::RowIdRole).toString(),
              "com.brave.Browser");
    EXPECT_EQ(model.pendingBrowsers()->data(model.pendingBrowsers()->index(1), BrowserListModel::TitleRole).toString(),
              "Chrome");
    model.dismissConfirmation();
    // Both browsers are still ticked, yet only the reviewed row becomes pending: a review replaces
    // the pending list and does not add to it.
    model.reviewRow(1);
    ASSERT_EQ(model.pendingBrowsers()->rowCount(), 1);
    EXPECT_EQ(model.pendingBrowsers()->data(model.pendingBrowsers()->index(0), BrowserListModel::RowIdRole).toString(),
              "com.google.Chrome");
}

TEST_F(BrowserCachesViewModelTest, ConfirmingRunsTheStoresCleanupAndAPageBuiltAgainFindsItsResult) {
    model.reviewRow(1);
    ASSERT_TRUE(model.isConfirming());
    model.confirm();
    // The cleanup ends some time after confirm() returns, and the report, the message and the
    // receipt count only from then on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->browserCacheCleanup().isCleaning; }, 3000));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 1u);
    EXPECT_EQ(model.message(), "Moved 3 cache folders to the Trash.");
    EXPECT_TRUE(model.hasReceipt());

    // Stands for the page being closed and opened again. It shares nothing with the first model
    // but the store, and it has not even read its browsers.
    BrowserCachesViewModel rebuilt;
    rebuilt.setBrowserSource([this] { return installed; });
    rebuilt.setStore(store.get());
    EXPECT_EQ(rebuilt.message(), model.message()) << "the result lives in the store, not in the page";
    EXPECT_EQ(rebuilt.receiptLines(), (QStringList{"Moved to the Trash: 3 folders, 3 KB"}));
    // Dismissed on one page, gone on the other: the receipt is shared state in the store, not a
    // copy held by each page.
    rebuilt.dismissReceipt();
    EXPECT_FALSE(model.hasReceipt());
}

// The result line and the receipt tell of this page's own clean; once
// another page has changed the disk they are gone, and the rows show the
// folders as they are now, a result or none.
TEST_F(BrowserCachesViewModelTest, AnotherPagesChangeWithdrawsTheResultAndTheRowsAreReadAgain) {
    model.reviewRow(0);
    model.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->browserCacheCleanup().isCleaning; }, 3000));
    ASSERT_EQ(model.message(), "Moved 2 cache folders to the Trash.");
    ASSERT_TRUE(model.hasReceipt());
    // Changed only after the cleanup has finished, so the rows still show the earlier reading:
    // Chrome in row 1 with 3 folders.
    installed = {browser("com.google.Chrome", "Chrome", 1)};
    // The page's own clean re-read the rows; what another page did has not
    // reached them yet.
    EXPECT_EQ(field(1, BrowserListModel::CaptionRole).toString(), "3 cache folders");

    store->applyDiskChange(DiskChange::leaving({"/home/Library/Caches/com.google.Chrome1"}));
    EXPECT_EQ(model.message(), "");
    EXPECT_FALSE(model.hasReceipt());
    // No refresh() and no waiting: the store's announcement alone makes the page read again. Brave
    // is missing from the new list, so Chrome is now row 0.
    ASSERT_EQ(model.browsers()->rowCount(), 1);
    EXPECT_EQ(field(0, BrowserListModel::CaptionRole).toString(), "1 cache folder");

    // The second change meets a page with no result left to withdraw. The rows must be read again
    // all the same, here down to none.
    installed = {};
    store->applyDiskChange(DiskChange::leaving({"/home/Library/Caches/com.google.Chrome0"}));
    EXPECT_FALSE(model.hasBrowsers());
}

// Each row lists its folders with what each holds, measured off the main
// thread, and the confirmation's card lists the same; read again, the rows
// show no size of before until their folders are measured again.
TEST_F(BrowserCachesViewModelTest, RowsAndTheirCardsListEachFolderWithWhatItHoldsNow) {
    // Below the fixture's home folder, which is why the rows can shorten the paths to a leading
    // "~".
    const auto caches = home.home() / "Library/Caches";
    installed = {{"com.brave.Browser", "Brave", "/Applications/Brave.app", {caches / "Brave", caches / "BraveGPU"}},
                 {"org.mozilla.firefox", "Firefox", "/Applications/Firefox.app", {}}};
    // The measuring runs on another thread while the test changes the sizes, so both sides take
    // this lock.
    std::mutex diskLock;
    // An empty optional stands for a folder whose size cannot be found out.
    std::map<std::filesystem::path, std::optional<int64_t>> disk{{caches / "Brave", 2'500'000},
                                                                 {caches / "BraveGPU", std::nullopt}};
    // Holds references to locals of this test while the model outlives them, so no measuring may
    // still be running when the test ends. The last wait below sees to that.
    model.setFolderMeasure([&](const std::filesystem::path& folder) {
        std::lock_guard lock(diskLock);
        // Throws for a folder that is not in the map, so the model may ask only about the folders
        // it lists.
        return disk.at(folder);
    });
    using Lines = std::vector<std::pair<QString, QString>>;
    // Turns the list of maps that QML receives into pairs of path and size, which can be compared
    // in one go.
    const auto lines = [](const QVariant& folders) {
        Lines read;
        for (const auto& folder : folders.toList())
            read.emplace_back(folder.toMap().value("path").toString(), folder.toMap().value("size").toString());
        return read;
    };
    const auto rowLines = [&] { return lines(field(0, BrowserListModel::FoldersRole)); };
    // The first card of the confirmation, read afresh on each call like the row above, so the same
    // helper serves before and after a measuring.
    const auto cardLines = [&] {
        return lines(model.pendingBrowsers()->data(model.pendingBrowsers()->index(0), BrowserListModel::FoldersRole));
    };

    model.refresh();
    // Read before any events are pumped, so no size has been delivered yet and the rows show the
    // text for work in progress.
    EXPECT_EQ(rowLines(),
              (Lines{{"~/Library/Caches/Brave", "Measuring…"}, {"~/Library/Caches/BraveGPU", "Measuring…"}}));
    EXPECT_TRUE(lines(field(1, BrowserListModel::FoldersRole)).empty());
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model.isMeasuring(); }));
    // A folder that cannot be measured is listed without a size.
    const Lines measured{{"~/Library/Caches/Brave", "2.5 MB"}, {"~/Library/Caches/BraveGPU", ""}};
    EXPECT_EQ(rowLines(), measured);
    model.reviewRow(0);
    ASSERT_TRUE(model.isConfirming());
    EXPECT_EQ(cardLines(), measured);
    model.dismissConfirmation();

    // The disk changed: what the folder held before is not shown again.
    {
        // The braces release the lock before the refresh. Held any longer, it would keep the
        // measuring from ever finishing.
        std::lock_guard lock(diskLock);
        disk[caches / "Brave"] = 700'000;
    }
    model.refresh();
    EXPECT_EQ(rowLines()[0].second, "Measuring…");
    // Opened while the measuring still runs, so the card starts without a size and has to receive
    // it while it is open.
    model.reviewRow(0);
    EXPECT_EQ(cardLines()[0].second, "Measuring…");
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !model.isMeasuring(); }));
    // 700'000 bytes, and not the 2.5 MB found the first time.
    EXPECT_EQ(rowLines()[0].second, "700 KB");
    EXPECT_EQ(cardLines()[0].second, "700 KB") << "the open card follows its folders' sizes";
}

// Gives the folder for the pictures as an absolute path, with the location fixed when the tests
// are built. Making the path "." creates the folder itself with any missing parents and does no
// harm if it exists.
QString screenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

TEST_F(BrowserCachesViewModelTest, ThePageShowsTheReceiptAfterACleanup) {
    // Declared before the window, so the window is destroyed first and never outlives what created
    // it.
    fixtures::QmlHarness harness;
    // The store is a required property, so it has to be passed at creation; without it the window
    // would not be created. It travels as a plain QObject pointer, the type the property has in
    // QML.
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    readonly property alias page: page
    visible: true
    width: 980
    height: 700
    BrowserCachesView {
        id: page
        anchors.fill: parent
        store: window.store
    }
})"),
                                 {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
    ASSERT_TRUE(window);
    auto* page = window->property("page").value<QObject*>();
    ASSERT_TRUE(page);
    // The page brings a view model of its own, separate from the fixture's. Both share the store,
    // but the list of browsers has to be given to this one too before it is refreshed.
    auto* pageModel = page->property("model").value<BrowserCachesViewModel*>();
    ASSERT_TRUE(pageModel);
    pageModel->setBrowserSource([this] { return installed; });
    pageModel->refresh();
    pageModel->selectAll();
    pageModel->reviewSelected();
    pageModel->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageModel->hasReceipt(); }, 3000));
    // The receipt exists in the model at this point; the extra time lets its sheet open fully
    // before it is checked and captured.
    fixtures::QmlHarness::process(400);

    auto* sheet = window->findChild<QObject*>("receiptSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("visible").toBool());
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(quickWindow);
    const QImage image = quickWindow->grabWindow();
    ASSERT_FALSE(image.isNull());
    // The picture is kept for people to look at and is not compared with anything. Only a failure
    // to write it fails the test.
    EXPECT_TRUE(image.save(screenshotFolder() + "/browser-caches-receipt.png"));
}

// In both appearances the cards stand apart from the page, and the
// confirmation is the window's own sheet.
TEST_F(BrowserCachesViewModelTest, CardsStandOutFromThePageAndTheConfirmationIsAWindowSheetInBothAppearances) {
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        // Lasts for one round of the loop. It is declared before the harness and the window, so
        // the appearance is put back only after both are gone.
        fixtures::AppearanceOverride appearance(QString::fromLatin1(mode), true);
        fixtures::QmlHarness harness;
        auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Controls
import Vantorel
ApplicationWindow {
    id: window
    required property QtObject store
    readonly property alias page: page
    visible: true
    width: 740
    height: 560
    BrowserCachesView {
        id: page
        anchors.fill: parent
        store: window.store
    }
})"),
                                     {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
        ASSERT_TRUE(window);
        auto* page = window->property("page").value<QQuickItem*>();
        ASSERT_TRUE(page);
        auto* pageModel = page->property("model").value<BrowserCachesViewModel*>();
        ASSERT_TRUE(pageModel);
        pageModel->setBrowserSource([this] { return installed; });
        pageModel->refresh();
        fixtures::QmlHarness::process(200);

        auto* card = fixtures::QmlHarness::shownItem(page, QStringLiteral("browserRow.com.google.Chrome"));
        ASSERT_TRUE(card);
        const auto pageColor = page->property("color").value<QColor>();
        const auto cardColor = card->property("color").value<QColor>();
        // Lightness runs from 0 to 1, and either side may be the lighter one, hence the absolute
        // value. A card at 0.16 on a page at 0.10 passes; one at 0.13 does not.
        EXPECT_GT(std::abs(cardColor.lightnessF() - pageColor.lightnessF()), 0.04)
            << cardColor.name().toStdString() << " on " << pageColor.name().toStdString();

        // Each browser its own brand glyph in front of its name.
        for (const char* id : {"com.brave.Browser", "com.google.Chrome"}) {
            auto* icon = fixtures::QmlHarness::shownItem(page, QStringLiteral("browserRow.%1.icon").arg(id));
            ASSERT_TRUE(icon) << id;
            EXPECT_EQ(icon->property("iconKind").toString(), "glyph") << id;
        }

        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(quickWindow);
        auto* check = fixtures::QmlHarness::shownItem(page, QStringLiteral("browserRow.com.google.Chrome.check"));
        ASSERT_TRUE(check);
        // Ticks Chrome alone. Brave stays unticked, so the confirmation has a browser to leave
        // out.
        fixtures::QmlHarness::click(*quickWindow, *check);
        EXPECT_TRUE(
            pageModel->browsers()->data(pageModel->browsers()->index(1), BrowserListModel::IsSelectedRole).toBool())
            << "a click on the box ticks the row";
        pageModel->reviewSelected();
        fixtures::QmlHarness::process(300);
        // The sheet belongs to the window and lies outside the page, so searching the page would
        // miss it. The search starts at the parent of the content item, or at the content item
        // itself if it has no parent.
        auto* sheet = fixtures::QmlHarness::shownItem(quickWindow->contentItem()->parentItem()
                                                          ? quickWindow->contentItem()->parentItem()
                                                          : quickWindow->contentItem(),
                                                      QStringLiteral("browserCaches.confirmation"));
        ASSERT_TRUE(sheet) << "the confirmation shows as a sheet of the window";
        EXPECT_TRUE(fixtures::QmlHarness::shownItem(sheet, QStringLiteral("browserCaches.confirm")));
        // Each pending browser a card with the glyph its row shows.
        auto* pendingIcon = fixtures::QmlHarness::shownItem(
            sheet, QStringLiteral("browserCaches.confirmation.card.com.google.Chrome.icon"));
        // Asserted, as the next line reads a property through the pointer.
        ASSERT_TRUE(pendingIcon);
        EXPECT_EQ(pendingIcon->property("iconKind").toString(), "glyph");
        EXPECT_FALSE(
            fixtures::QmlHarness::shownItem(sheet, QStringLiteral("browserCaches.confirmation.card.com.brave.Browser")))
            << "only the ticked browser";
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        // The appearance is part of the name, so the dark picture does not overwrite the light
        // one.
        EXPECT_TRUE(image.save(screenshotFolder() + "/browser-caches-confirmation-" + mode + ".png"));
        // Sent only after the picture is taken, since it closes the sheet. Nothing is ever
        // confirmed here, so the shared store carries no result over into the second round.
        QTest::keyClick(quickWindow, Qt::Key_Escape);
        fixtures::QmlHarness::process(100);
        EXPECT_FALSE(pageModel->isConfirming()) << "Escape cancels";
    }
}

}  // namespace
}  // namespace vantorel::BrowserCaches
