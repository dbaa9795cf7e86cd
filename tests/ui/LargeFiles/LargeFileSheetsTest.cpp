/*
 * Tests the sheets and texts around large files: deleting extra copies, the capsule for the last
 * scan, and keeping files only in iCloud. The store holds rows, requests, scan records and
 * results, and a model attached with setStore follows it; other tests pass a request or result
 * straight to show. Texts and totals are mostly plain functions of that data, so they are checked
 * both alone and through the models. A model has to be detached before the store it follows is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <set>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <chrono>
#include <random>

#include "Services/LargeFiles/DuplicateKeeper.h"
#include "Services/Store/StoreFixture.h"
#include "Views/LargeFiles/DuplicateCleanupSheetModel.h"
#include "Views/LargeFiles/LargeFileSheetsPlan.h"
#include "Views/LargeFiles/LargeFilesViewModel.h"
#include "Views/LargeFiles/RemoveDownloadSheetsModel.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Views/PageHeaders/PageSubtitles.h"
#include "support/ManualClock.h"

namespace vantorel::LargeFiles {
namespace {

using namespace std::chrono_literals;
using PageHeaders::ScanWaitStatus;

// Sizes are shown in decimal units, so 6 of these read as 6 MB.
constexpr int64_t sheetMegabyte = 1'000'000;

// Stands in for the desktop: each call to show items is recorded as one entry, so a test can tell
// one request for two files from two requests. Nothing is opened and the clipboard is left alone.
struct RemoveDownloadRecordingLauncher : DesktopLauncher {
    std::vector<QStringList> shown;
    void showItemsInFileManager(const QStringList& urls, std::function<void(bool)> done) override {
        shown.push_back(urls);
        // Reports success at once, in the same call, so a caller waiting for the answer needs no
        // event loop.
        if (done) done(true);
    }
    bool openUrl(const QUrl&) override { return true; }
    void setClipboardText(const QString&) override {}
};

class LargeFileSheetsTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    void TearDown() override {
        // The sheet is a member and outlives this call, so it has to let go of the store before
        // the store is destroyed.
        sheet.setStore(nullptr);
        store.reset();
    }

    // Builds a row below the fixture's temporary home. One flag sets both the syncing mark and the
    // permission to remove the download, so a file here either has both or neither.
    LargeFile file(const std::string& relative, int64_t size, bool syncs = false) const {
        LargeFile::Fields fields;
        fields.path = home.path(relative);
        fields.sizeBytes = size;
        fields.category = LargeFileCategory::document;
        fields.syncsWithICloud = syncs;
        fields.canRemoveDownload = syncs;
        return LargeFile::make(fields, home.path(""));
    }
    // A file's ID is its full path as text, so tests can name a copy by its relative path and
    // compare it with keepers and selections.
    std::string id(const std::string& relative) const { return home.path(relative).string(); }

    // The two sets the delete-extra-copies sheet is built around: a tax
    // return with a numbered copy in Downloads, and a mixtape in three places.
    void showTaxAndMixtape() {
        // Six rows go in, but only five belong to a set; the film has no duplicate, so a request
        // that included it would be wrong.
        store->setLargeFiles(
            {file("Downloads/Tax Return (1).pdf", 7 * sheetMegabyte),
             file("Documents/Tax Return.pdf", 7 * sheetMegabyte), file("Downloads/Mixtape.mp3", 6 * sheetMegabyte),
             file("Desktop/Mixtape copy.mp3", 6 * sheetMegabyte), file("Music/Mixtape.mp3", 6 * sheetMegabyte),
             file("Movies/Solo.mov", 9 * sheetMegabyte)});
        // Publishes a finished index by hand, with no scan run. Each entry holds the set's ID, the
        // IDs of its copies and the size of one copy, and those IDs have to match rows set above.
        store->largeFileDuplicates().finish(DuplicateIndex(
            {{"tax", {id("Documents/Tax Return.pdf"), id("Downloads/Tax Return (1).pdf")}, 7 * sheetMegabyte},
             {"mix",
              {id("Desktop/Mixtape copy.mp3"), id("Downloads/Mixtape.mp3"), id("Music/Mixtape.mp3")},
              6 * sheetMegabyte}}));
    }

    QVariant cardRole(int set, DuplicateCleanupSetList::Role role) {
        return sheet.setList()->data(sheet.setList()->index(set), role);
    }
    // Turns a card's copies into one word each, in display order, so a test can compare the whole
    // card at once. A healthy card has exactly one Keep.
    std::vector<std::string> keeperTags(int set) {
        std::vector<std::string> tags;
        for (const auto& copy : cardRole(set, DuplicateCleanupSetList::CopiesRole).toList())
            tags.push_back(copy.toMap()[QStringLiteral("isKeeper")].toBool() ? "Keep" : "Trash");
        return tags;
    }

    std::unique_ptr<KestroStore> store;
    DuplicateCleanupSheetModel sheet;
};

// ---- Delete extra copies --------------------------------------------------------

TEST_F(LargeFileSheetsTest, TheRequestHoldsEveryShownSetWholeWithTheKeepersSuggestion) {
    store->requestDuplicateCleanup("");
    EXPECT_FALSE(store->pendingDuplicateCleanup()) << "an empty index offers nothing";

    showTaxAndMixtape();
    struct Case {
        const char* query;
        std::string expectedID;
        std::vector<size_t> copies;
    };
    const Case cases[] = {
        {"", "", {}},  // both sets, in the index's order
        {"copy", "mix", {3}},
        {"no such copy \u00a7", "", {}},  // matches no file, whatever the folder the tests run in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Clears the last case's request first; otherwise a call that published nothing would
        // still find the old one and seem to pass.
        store->setPendingDuplicateCleanup(std::nullopt);
        store->requestDuplicateCleanup(c.query);
        // The table marks both this case and the empty query with an empty ID, so the query text
        // itself tells them apart.
        if (std::string(c.query) == "no such copy \u00a7") {
            EXPECT_FALSE(store->pendingDuplicateCleanup()) << "no set left publishes nothing";
            continue;
        }
        ASSERT_TRUE(store->pendingDuplicateCleanup());
        const auto& request = *store->pendingDuplicateCleanup();
        if (c.expectedID.empty()) {
            ASSERT_EQ(request.sets.size(), 2u);
            // The request's ID joins the set IDs with a bar in the order of the sets, so it
            // changes when a set is added or dropped.
            EXPECT_EQ(request.id(), request.sets[0].id + "|" + request.sets[1].id);
            // The fixture's home lies in a temporary folder: the copies are
            // placed by the folders below it, Music's and Documents' first.
            const std::set<std::string> keepers{id("Music/Mixtape.mp3"), id("Documents/Tax Return.pdf")};
            for (const auto& set : request.sets) EXPECT_TRUE(keepers.contains(set.suggestedKeeperID)) << set.id;
            // Together with the membership check above, this shows that each set suggests its own
            // keeper and that both expected keepers occur.
            EXPECT_NE(request.sets[0].suggestedKeeperID, request.sets[1].suggestedKeeperID);
        } else {
            ASSERT_EQ(request.sets.size(), 1u);
            EXPECT_EQ(request.id(), c.expectedID);
            // The search text appears in one name only, Mixtape copy.mp3, yet all 3 copies of the
            // set are present.
            EXPECT_EQ(request.sets[0].copies.size(), c.copies[0]) << "a search for one copy brings the whole set";
        }
    }
}

// Uses fixed paths and a fixed home, so the folder rules are tested without the temporary folder
// the other tests live in. The function needs only the files, with no store or sheet.
TEST(ExtraCopyKeeper, AnOrdinaryFolderAndTheOriginalNameAreKeptOverDownloadsAndCopies) {
    const auto copy = [](const char* path) {
        LargeFile::Fields fields;
        fields.path = path;
        fields.sizeBytes = 1;
        return LargeFile::make(fields, "/home/ana");
    };
    struct Case {
        std::vector<const char*> copies;
        const char* kept;
    };
    // The kept file comes last in each list, so picking the first copy would fail. In the second
    // case the Downloads file has a plain name and still loses to Music, so a good name alone does
    // not win.
    const Case cases[] = {
        {{"/home/ana/Downloads/Tax Return (1).pdf", "/home/ana/Documents/Tax Return.pdf"},
         "/home/ana/Documents/Tax Return.pdf"},
        {{"/home/ana/Desktop/Mixtape copy.mp3", "/home/ana/Downloads/Mixtape.mp3", "/home/ana/Music/Mixtape.mp3"},
         "/home/ana/Music/Mixtape.mp3"},
    };
    for (const auto& c : cases) {
        std::vector<LargeFile> copies;
        for (const char* path : c.copies) copies.push_back(copy(path));
        EXPECT_EQ(DuplicateKeeper::suggestedKeeperID(copies), c.kept);
    }
}

// Follows one sheet through a series of taps. Every text is derived from the sets and the current
// keepers: the bytes and the iCloud note depend on which copies go, while the count depends only
// on the sizes of the sets.
TEST_F(LargeFileSheetsTest, TappingACopyMovesTheKeepAndRecomputesBytesAndTheICloudNote) {
    // Two sets of three; sizes differ only so that a new keeper shows in the bytes.
    DuplicateCleanupRequest request;
    // Only the middle copy syncs, and it is the suggested keeper, so the iCloud note is absent
    // until another copy is chosen.
    request.sets.push_back(
        {"a", {file("A/one", 1'000), file("B/one", 2'000, true), file("C/one", 4'000)}, id("B/one")});
    request.sets.push_back({"b", {file("A/two", 10), file("B/two", 20), file("C/two", 40)}, id("A/two")});
    sheet.show(request);

    // Set a moves 1,000 + 4,000 and set b moves 20 + 40, together 5,060 bytes, shown as 5 KB. Each
    // set of three gives up two copies, hence 4 in the title.
    EXPECT_EQ(sheet.footerLine(), "Keeping 2, moving 5 KB to Trash");
    EXPECT_EQ(sheet.confirmTitle(), "Move 4 to Trash");
    EXPECT_EQ(sheet.keepers(), (KeeperMap{{"a", id("B/one")}, {"b", id("A/two")}})) << "untapped: the suggestions";
    EXPECT_EQ(sheet.iCloudWarning(), "") << "the syncing copy stays";
    EXPECT_EQ(keeperTags(0), (std::vector<std::string>{"Trash", "Keep", "Trash"}));

    sheet.chooseKeeper("a", QString::fromStdString(id("C/one")));
    EXPECT_EQ(keeperTags(0), (std::vector<std::string>{"Trash", "Trash", "Keep"}));
    EXPECT_EQ(keeperTags(1), (std::vector<std::string>{"Keep", "Trash", "Trash"})) << "the other set is untouched";
    // With C/one kept, set a moves 1,000 + 2,000 and set b still 60, together 3,060 bytes.
    EXPECT_EQ(sheet.footerLine(), "Keeping 2, moving 3 KB to Trash");
    EXPECT_EQ(sheet.confirmTitle(), "Move 4 to Trash") << "the count stays";
    EXPECT_NE(sheet.iCloudWarning(), "") << "a syncing copy would now go";
    EXPECT_EQ(sheet.keepers().at("a"), id("C/one"));

    // Neither a copy of another set nor the keeper again changes anything.
    const auto before = sheet.keepers();
    // The copy exists, but in set b. Accepting it would leave set a with no copy to keep, so the
    // tap is ignored.
    sheet.chooseKeeper("a", QString::fromStdString(id("A/two")));
    sheet.chooseKeeper("a", QString::fromStdString(id("C/one")));
    EXPECT_EQ(sheet.keepers(), before);

    // The same request published again keeps the taps; another starts afresh.
    sheet.show(request);
    EXPECT_EQ(sheet.keepers().at("a"), id("C/one"));
    // Dropping set b makes this a different request, so the tap on C/one is forgotten and the
    // suggestion B/one returns. The removed set leaves no entry in the keeper map.
    request.sets.pop_back();
    sheet.show(request);
    EXPECT_EQ(sheet.keepers(), (KeeperMap{{"a", id("B/one")}}));
}

// A tap changes its own card alone (one dataChanged, never a reset), and
// the totals kept tap by tap always equal a sum over every set, whatever
// the taps: on another copy, on the keeper again, on an unknown copy.
TEST_F(LargeFileSheetsTest, ATapChangesItsOwnCardAloneAndTheTotalsStayThoseOfEverySet) {
    // Watches the list model during the whole test and aborts on the first signal or index that
    // breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(sheet.setList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fixed seeds make the taps random in shape but repeatable, so a failing seed can be run
    // again.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        DuplicateCleanupRequest request;
        for (int s = 0; s < 30; ++s) {
            DuplicateCopySet set{"set" + std::to_string(s), {}, {}};
            // Between 2 and 4 copies: a set needs at least two to have anything extra.
            const int copies = 2 + static_cast<int>(random() % 3);
            for (int c = 0; c < copies; ++c)
                set.copies.push_back(file("F" + std::to_string(c) + "/" + std::to_string(s),
                                          1'000 + static_cast<int64_t>(random() % 5'000), random() % 3 == 0));
            // Any copy may be the suggestion, so the totals are also tested from keepers other
            // than the first.
            set.suggestedKeeperID = set.copies[random() % set.copies.size()].id;
            request.sets.push_back(std::move(set));
        }
        sheet.show(request);
        // The spies start after show, so the signals of filling the list are not counted and any
        // later reset belongs to a tap.
        QSignalSpy changes(sheet.setList(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(sheet.setList(), &QAbstractItemModel::modelReset);
        for (int tap = 0; tap < 150; ++tap) {
            const int row = static_cast<int>(random() % request.sets.size());
            const auto& set = request.sets[static_cast<std::size_t>(row)];
            // About one tap in ten names a copy that no set holds, which must change nothing.
            const bool unknown = random() % 10 == 0;
            const auto copyID = unknown ? std::string("no such copy") : set.copies[random() % set.copies.size()].id;
            // Worked out before the tap, because chooseKeeper changes the very map this reads.
            // Tapping the current keeper counts as no move.
            const bool moves = !unknown && keeperID(set, sheet.keepers()) != copyID;
            changes.clear();
            sheet.chooseKeeper(QString::fromStdString(set.id), QString::fromStdString(copyID));
            // This has to stop the test on failure, since the lines below read the first recorded
            // signal.
            ASSERT_EQ(changes.size(), moves ? 1 : 0) << "tap " << tap;
            if (moves) {
                // The signal's two arguments are the first and last changed index; both on the
                // tapped row means that no neighbouring card is redrawn.
                EXPECT_EQ(changes[0][0].toModelIndex().row(), row);
                EXPECT_EQ(changes[0][1].toModelIndex().row(), row);
                EXPECT_EQ(keeperID(set, sheet.keepers()), copyID);
            }
            // A fresh sum over all 30 sets, compared with the texts the sheet builds from its
            // running totals. Checking after every tap shows the first one at which the two part.
            const auto totals = extraCopyTotals(request, sheet.keepers());
            ASSERT_EQ(sheet.footerLine().toStdString(), extraCopiesFooterLine(30, totals.bytes)) << "tap " << tap;
            ASSERT_EQ(sheet.iCloudWarning().toStdString(), extraCopiesICloudWarning(totals).value_or(""));
        }
        EXPECT_EQ(resets.size(), 0);
        // Three routes to one number: the totals, the list of extra copies, and a count that needs
        // no keepers. A set of n copies gives n - 1 extras whichever one is kept.
        const auto extras = extraCopies(request, sheet.keepers());
        EXPECT_EQ(extraCopyTotals(request, sheet.keepers()).count, static_cast<int>(extras.size()));
        EXPECT_EQ(static_cast<int>(extras.size()), extraCopyCount(request)) << "one copy of each set stays";
    }
}

// The visible location shortens the home folder to a tilde, while the accessible name carries the
// full path and the iCloud mark. The accessible value says what will happen to the copy, so the
// choice can be heard as well as seen.
TEST_F(LargeFileSheetsTest, ACardShowsItsSizeEachAndEveryCopyByItsFullFolder) {
    DuplicateCleanupRequest request;
    request.sets.push_back(
        {"a",
         {file("Music/Mixtape.mp3", 6 * sheetMegabyte, true), file("Downloads/Mixtape.mp3", 6 * sheetMegabyte)},
         id("Music/Mixtape.mp3")});
    sheet.show(request);
    EXPECT_EQ(cardRole(0, DuplicateCleanupSetList::SetIDRole).toString(), "a");
    EXPECT_EQ(cardRole(0, DuplicateCleanupSetList::TitleRole).toString(), "Mixtape.mp3");
    EXPECT_EQ(cardRole(0, DuplicateCleanupSetList::EachSizeRole).toString(), "6 MB each");
    const auto copies = cardRole(0, DuplicateCleanupSetList::CopiesRole).toList();
    ASSERT_EQ(copies.size(), 2);
    const auto kept = copies[0].toMap(), moved = copies[1].toMap();
    EXPECT_EQ(kept[QStringLiteral("folderPath")].toString().toStdString(), home.path("Music").string());
    // Shown as Large Files shows a row's folder.
    EXPECT_EQ(kept[QStringLiteral("location")].toString(), "~/Music");
    EXPECT_EQ(moved[QStringLiteral("location")].toString(), "~/Downloads");
    EXPECT_EQ(kept[QStringLiteral("accessibleName")].toString().toStdString(),
              home.path("Music").string() + ", syncs with iCloud");
    EXPECT_EQ(kept[QStringLiteral("accessibleValue")].toString(), "Keeping");
    EXPECT_EQ(moved[QStringLiteral("accessibleName")].toString().toStdString(), home.path("Downloads").string());
    EXPECT_EQ(moved[QStringLiteral("accessibleValue")].toString(), "Moving to Trash");
    // A set without copies has no first file to take a name or size from, so both functions fall
    // back to a neutral text.
    EXPECT_EQ(extraCopySetTitle({"empty", {}, ""}), "Duplicate set");
    EXPECT_EQ(extraCopySetEachSize({"empty", {}, ""}), "0 bytes each");
}

// Cancel withdraws the request from the store, and the sheet empties as a result. The selected
// film is in no set, so its selection has to survive both opening and closing.
TEST_F(LargeFileSheetsTest, CancelClosesTheSheetAndLeavesRowsAndSelectionAlone) {
    showTaxAndMixtape();
    store->setLargeFileSelected(id("Movies/Solo.mov"), true);
    sheet.setStore(store.get());
    store->requestDuplicateCleanup("");
    // Nothing called show here: the two rows show that the attached sheet picked the request up
    // from the store.
    ASSERT_EQ(sheet.setList()->rowCount(), 2);

    // A copy taken before cancelling, so the comparison covers every row and its order.
    const auto rows = store->largeFiles();
    sheet.cancel();
    EXPECT_FALSE(store->pendingDuplicateCleanup());
    EXPECT_EQ(sheet.setList()->rowCount(), 0);
    EXPECT_EQ(store->largeFiles(), rows);
    EXPECT_EQ(store->largeFileSelection().ids(), (std::set<std::string>{id("Movies/Solo.mov")}));
}

// ---- Last-scan capsule ----------------------------------------------------------

TEST(LastScanCapsule, TheTitleFollowsTheQueue) {
    struct Case {
        ScanWaitStatus status;
        std::string title;
        bool clock;
    };
    const Case cases[] = {
        {ScanWaitStatus::notScanned(), "Use Scan to look again", true},
        {ScanWaitStatus::scanning(), "Looking for large files again", false},
        {ScanWaitStatus::waiting(ScanStep::largeFiles), "Starting\u2026", false},
        {ScanWaitStatus::waiting(std::nullopt), "Starting\u2026", false},
        {ScanWaitStatus::waiting(ScanStep::cachesAndDevTools), "Up next, after App Caches and Developer Tools", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastScanCapsuleTitle(c.status), c.title);
        EXPECT_EQ(lastScanCapsuleShowsClock(c.status), c.clock) << c.title;
    }
}

// Everything the capsule draws comes from the stored record and the current time, with no rows
// needed. The count drives the number of skeleton rows, and the kinds drive the chips.
TEST(LastScanCapsule, TheRecordGivesTheSubtitleTheSkeletonRowsAndTheDimmedChips) {
    // A fixed moment, so two hours earlier is the same on every run.
    const Date now = Date{} + 24h * 20'000;
    KestroStore::LargeFilesLastScan one{1, 2'000'000'000, now - 2h, {{LargeFileCategory::video, 1}}};
    EXPECT_EQ(lastScanCapsuleSubtitle(one, now), "Last scan: 1 file, 2 GB, 2h ago");
    // One file gives one skeleton row, so the list does not promise more than the scan found.
    EXPECT_EQ(lastScanSkeletonRows(one.count), (std::vector<int>{190}));

    KestroStore::LargeFilesLastScan fifty{
        50, 9'000'000'000, now - 2h, {{LargeFileCategory::video, 30}, {LargeFileCategory::archive, 20}}};
    EXPECT_EQ(lastScanCapsuleSubtitle(fifty, now), "Last scan: 50 files, 9 GB, 2h ago");
    // Fifty files give eight rows, the most drawn here, and the single-row width of 190 is the
    // first of them.
    EXPECT_EQ(lastScanSkeletonRows(fifty.count), (std::vector<int>{190, 150, 220, 170, 200, 140, 180, 160}));
    // The first chip stands for all kinds with the total of 50 and is the selected one; the others
    // follow the record's order with their own counts, 30 + 20 = 50.
    EXPECT_EQ(lastScanChips(fifty), (std::vector<LastScanChip>{{"All", "square.grid.2x2", 50, true},
                                                               {"Videos", "film", 30, false},
                                                               {"Archives", "archivebox", 20, false}}));
}

// Walks one tab and its page header through the life of a record: at rest, queued, scanning,
// without access, replaced by rows, and finally unusable. Both read the same store, so each change
// has to reach them together.
TEST_F(LargeFileSheetsTest, TheTabAndItsHeaderShowTheLastScanUntilRowsArrive) {
    auto clock = std::make_shared<fixtures::ManualClock>(Date{} + 24h * 20'000);
    LargeFilesViewModel tab;
    tab.setClock(clock);
    tab.setStore(store.get());
    store->setHasFullDiskAccess(true);
    store->setSelectedTab(KestroStore::Tab::largeFiles);
    // The header is worked out afresh at each call, with the tab's own clock, so both measure the
    // same age.
    const auto header = [&] { return PageHeaders::selectedPageSubtitle(*store, clock->now()); };

    ScanRecord record;
    record.completedAt = clock->now() - 2h;
    record.count = 50;
    // The kinds below add up to the record: 30 + 20 files, and 6 GB + 3 GB.
    record.bytes = 9'000'000'000;
    record.largeFileFilter = LargeFileFilterSnapshot{100, 0};
    record.largeFileCategories = {{{"video", 30, 6'000'000'000}, {"archive", 20, 3'000'000'000}}};
    store->setScanRecords({{OverviewCategory::largeFiles, record}});

    EXPECT_EQ(tab.contentState(), LargeFilesViewModel::ContentState::LastScan);
    EXPECT_EQ(tab.lastScanTitle(), "Use Scan to look again");
    EXPECT_TRUE(tab.lastScanShowsClock());
    EXPECT_EQ(tab.lastScanSubtitle(), "Last scan: 50 files, 9 GB, 2h ago");
    EXPECT_EQ(tab.lastScanRowWidths().size(), 8);
    ASSERT_EQ(tab.lastScanChips().size(), 3);
    // Index 1 is the first real kind, since the chip for all files comes at 0.
    EXPECT_EQ(tab.lastScanChips()[1].toMap()[QStringLiteral("title")].toString(), "Videos");
    EXPECT_EQ(header(), "From the last scan, 2h ago");

    // The queue holds the running step first and then the waiting ones, so large files stand
    // behind caches and developer tools here.
    store->setScanQueue({ScanStep::cachesAndDevTools, {ScanStep::largeFiles}});
    EXPECT_EQ(tab.lastScanTitle(), "Up next, after App Caches and Developer Tools");
    EXPECT_FALSE(tab.lastScanShowsClock());
    EXPECT_EQ(header(), "From the last scan, 2h ago \u00b7 Checking again\u2026") << "queued";
    // Now large files run themselves. The capsule's title changes, but the header keeps the same
    // line for queued and scanning.
    store->setScanQueue({ScanStep::largeFiles, {}});
    EXPECT_EQ(tab.lastScanTitle(), "Looking for large files again");
    EXPECT_EQ(header(), "From the last scan, 2h ago \u00b7 Checking again\u2026") << "scanning";

    // Access is taken away and given back without touching the record, so the header must hide its
    // line for that reason alone.
    store->setHasFullDiskAccess(false);
    EXPECT_EQ(header(), std::nullopt) << "no line without access";
    store->setHasFullDiskAccess(true);

    // The first published row replaces the record.
    store->setLargeFiles({file("Movies/Solo.mov", 9 * sheetMegabyte)});
    EXPECT_EQ(tab.contentState(), LargeFilesViewModel::ContentState::List);
    EXPECT_EQ(header(), "1 file \u00b7 9 MB to review");

    // A record without its kinds says nothing the capsule could show.
    store->setLargeFiles({});
    // The rows are emptied first, because published rows win over a record. With the kinds gone as
    // well, only the placeholder is left.
    record.largeFileCategories.reset();
    store->setScanRecords({{OverviewCategory::largeFiles, record}});
    EXPECT_EQ(tab.contentState(), LargeFilesViewModel::ContentState::Placeholder);
    tab.setStore(nullptr);
}

// ---- Keep only in iCloud --------------------------------------------------------

TEST_F(LargeFileSheetsTest, TheConfirmationListsLargestFirstWithItsTextsAndNote) {
    RemoveDownloadSheetsModel sheets;
    const auto gb = int64_t{1'000'000'000};
    sheets.show(RemoveDownloadRequest{"r", {file("iCloud/one.mov", 5 * gb, true)}, 0, 0, false}, std::nullopt);
    EXPECT_EQ(sheets.confirmTitle(), "Keep this file only in iCloud?");
    EXPECT_EQ(sheets.confirmExplanation(), "It stays in its folder and downloads again when you open it.");
    EXPECT_EQ(sheets.leftOutNote(), "");

    // The files arrive as 5, 2 and 5 GB. The two of equal size keep the order they came in, so
    // first precedes second, and small goes last.
    sheets.show(RemoveDownloadRequest{"r",
                                      {file("iCloud/first.mov", 5 * gb, true), file("iCloud/small.mov", 2 * gb, true),
                                       file("iCloud/second.mov", 5 * gb, true)},
                                      2,
                                      0,
                                      true},
                std::nullopt);
    EXPECT_EQ(sheets.confirmTitle(), "Keep 3 files only in iCloud?");
    EXPECT_EQ(sheets.confirmExplanation(), "They stay in their folders and download again when you open them.");
    QStringList names;
    for (const auto& card : sheets.confirmCards()) names << card.toMap()[QStringLiteral("name")].toString();
    EXPECT_EQ(names, (QStringList{"first.mov", "second.mov", "small.mov"}));
    // 5 + 2 + 5 = 12 GB: the line sums the files to be removed, not the 2 left out.
    EXPECT_EQ(sheets.sizeLine(), "Frees 12 GB on this computer");
    EXPECT_EQ(sheets.leftOutNote(), "2 other selected files aren't in iCloud, so they stay.");
}

// Two counts decide the text: files that are only local, and files that cannot be removed at the
// moment. If both are 0 there is no note; if one is, the note gives a single reason; with both, it
// opens with their sum, 1 + 1 = 2.
TEST(RemoveDownloadTexts, TheLeftOutNoteNamesWhatStaysAndWhy) {
    struct Case {
        int localOnly, notReady;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {0, 0, std::nullopt},
        {1, 1, "2 other selected files stay: 1 aren't in iCloud, 1 can't be kept only there right now."},
        {1, 0, "1 other selected file isn't in iCloud, so it stays."},
        {2, 0, "2 other selected files aren't in iCloud, so they stay."},
        {0, 1, "1 other selected file can't be kept only in iCloud right now, so it stays."},
        {0, 3, "3 other selected files can't be kept only in iCloud right now, so they stay."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeDownloadLeftOutNote(c.localOnly, c.notReady), c.note) << c.localOnly << "," << c.notReady;
}

// The title depends on how many files were removed, not on the bytes. One file that freed 0 bytes
// is still a success, while 0 files means nothing changed.
TEST(RemoveDownloadTexts, TheResultSaysWhatWasFreedAndWhatIsStillSelected) {
    struct Case {
        int removed;
        int64_t bytes;
        std::string title, explanation;
    };
    const Case cases[] = {
        {0, 0, "Nothing changed", "These files are still on this computer."},
        {1, 0, "Kept only in iCloud", "Freed 0 bytes. It's still in its folder."},
        {3, 3'000'000'000, "3 files kept only in iCloud", "Freed 3 GB. They're still in their folders."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removeDownloadResultTitle(c.removed), c.title);
        EXPECT_EQ(removeDownloadResultExplanation(c.removed, c.bytes), c.explanation);
    }
    // Nothing left selected gives no note at all, not a sentence about 0 files.
    EXPECT_EQ(removeDownloadStillSelectedNote(0), std::nullopt);
    EXPECT_EQ(removeDownloadStillSelectedNote(1), "1 other file is still selected.");
    EXPECT_EQ(removeDownloadStillSelectedNote(4), "4 other files are still selected.");
    // Reasons travel as keys and are shown as themselves.
    EXPECT_EQ(removeDownloadSkipReason("This file isn't stored in iCloud."), "This file isn't stored in iCloud.");
}

// Shows three reports in turn: only skipped files, one removed file, and two removed files that
// come through the store. Each new one replaces what the sheet showed before.
TEST_F(LargeFileSheetsTest, TheResultPlacesEachFileAndLeavesSkipsWithoutASize) {
    RemoveDownloadSheetsModel sheets;
    // Locations are written relative to a home folder, so the sheet needs the fixture's home to
    // shorten these paths.
    sheets.setHome(home.home());
    const auto drive =
        LargeFile::iCloudDriveLocation(home.path("Library/Mobile Documents/com~apple~CloudDocs/Films"), home.home());
    // Checks the ground for the location test below: if this path were not recognised as iCloud
    // Drive, the card could not read iCloud Drive/Films.
    ASSERT_TRUE(drive) << "the fixture home has no iCloud Drive where the rules expect it";
    const auto film = home.path("Library/Mobile Documents/com~apple~CloudDocs/Films/Trip.mov").string();
    const auto local = home.path("Movies/Local.mov").string();
    ICloudDownloadReport nothing{"n",
                                 {},
                                 {},
                                 {{film, "This file is open in an app. Quit the app, then try again."},
                                  {local, "This file isn't stored in iCloud."}}};
    sheets.show(std::nullopt, RemoveDownloadResult{nothing, 0});
    EXPECT_EQ(sheets.resultTitle(), "Nothing changed");
    // With no file removed there is nothing to point at, so the action is not offered.
    EXPECT_FALSE(sheets.showsShowInFinder());
    EXPECT_TRUE(sheets.removedCards().isEmpty());
    const auto skipped = sheets.skippedCards();
    ASSERT_EQ(skipped.size(), 2);
    EXPECT_EQ(skipped[0].toMap()[QStringLiteral("location")].toString(), "iCloud Drive/Films");
    EXPECT_EQ(skipped[1].toMap()[QStringLiteral("location")].toString(), "~/Movies");
    EXPECT_EQ(skipped[1].toMap()[QStringLiteral("detail")].toString(), "This file isn't stored in iCloud.");
    // A skipped file freed nothing and its card leaves the size empty, unlike a removed file of 0
    // bytes, whose card says so.
    EXPECT_EQ(skipped[1].toMap()[QStringLiteral("size")].toString(), "");

    ICloudDownloadReport one{"o", {}, {{film, 0}}, {}};
    // The number beside the report is how many files are still selected, and it feeds the note two
    // lines down.
    sheets.show(std::nullopt, RemoveDownloadResult{one, 1});
    EXPECT_EQ(sheets.resultExplanation(), "Freed 0 bytes. It's still in its folder.");
    EXPECT_EQ(sheets.stillSelectedNote(), "1 other file is still selected.");
    EXPECT_TRUE(sheets.showsShowInFinder());
    const auto removed = sheets.removedCards();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].toMap()[QStringLiteral("name")].toString(), "Trip.mov");
    EXPECT_EQ(removed[0].toMap()[QStringLiteral("size")].toString(), "0 bytes");
    EXPECT_TRUE(removed[0].toMap()[QStringLiteral("showsCloud")].toBool());

    // "Show in File Manager": every removed file in one request; the result stays.
    auto launcher = std::make_shared<RemoveDownloadRecordingLauncher>();
    // The launcher is shared by the whole process, so it is swapped in only around the call under
    // test.
    DesktopLauncher::setShared(launcher);
    ICloudDownloadReport two{"t", {}, {{film, 1}, {local, 2}}, {}};
    sheets.setStore(store.get());
    // This result reaches the sheet through the store it was just attached to, not through show.
    store->setRemoveDownloadResult(RemoveDownloadResult{two, 0});
    sheets.showInFinder();
    // Put back before the assertions, since a failing one leaves the test early and later tests
    // would get this launcher.
    DesktopLauncher::setShared(nullptr);
    ASSERT_EQ(launcher->shown.size(), 1u);
    // The files are passed as file URLs in the report's order, film first.
    EXPECT_EQ(launcher->shown[0], (QStringList{QUrl::fromLocalFile(QString::fromStdString(film)).toString(),
                                               QUrl::fromLocalFile(QString::fromStdString(local)).toString()}));
    EXPECT_TRUE(store->removeDownloadResult());
    sheets.setStore(nullptr);
}

}  // namespace
}  // namespace vantorel::LargeFiles
