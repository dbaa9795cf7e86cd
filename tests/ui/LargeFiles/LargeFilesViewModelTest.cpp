/*
 * Checks what the large files tab shows by driving a LargeFilesViewModel and the store under it,
 * then reading the model's rows, cards, chips and titles. Rows, duplicate sets, ticks and the
 * chosen chip go into the store, size, age and order into the defaults, and the search into the
 * view model. Small tests compare with literal values. Larger ones compare with a second view
 * model made over the same store, or with sortedSections and visibleIndices run over a TabInputs,
 * so state carried between changes is held against state worked out anew. The random tests seed
 * their generator and trace seed and step, so a failure names the change that caused it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include "Services/Store/StoreFixture.h"
#include "Views/LargeFiles/LargeFileDeletionSheetModel.h"
#include "Views/LargeFiles/LargeFilesViewModel.h"
#include "support/ManualClock.h"

namespace vantorel::LargeFiles {
namespace {

using namespace std::chrono_literals;

// Holds one view model attached to one store for the length of a test. The model gets a plain
// pointer from the unique_ptr, so whoever replaces or frees the store must first point the model
// elsewhere, as TearDown and the "another store" step further down do.
class LargeFilesViewModelTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        // A scan asked for by the model is counted here and nothing is searched on disk, so a test
        // can tell how often a menu choice asked for one.
        model.setOnScan([this] { ++scans; });
        model.setStore(store.get());
    }
    void TearDown() override {
        // The model is a member and outlives this function, while the next line frees the store.
        // Detaching first keeps the model from holding a pointer to a freed store until the
        // fixture is destroyed.
        model.setStore(nullptr);
        store.reset();
    }

    // The row's id is its full path as text, which the tests rely on when they name files with
    // home.path(...).string(). Two calls with the same relative path and different sizes therefore
    // give one file in two states, which is how a row "changes under its id". With removable set,
    // both iCloud fields are set and the row comes under the iCloud chip.
    LargeFile file(const std::string& relative, int64_t size, LargeFileCategory category = LargeFileCategory::video,
                   bool removable = false) const {
        LargeFile::Fields fields;
        fields.path = home.path(relative);
        fields.sizeBytes = size;
        fields.category = category;
        fields.canRemoveDownload = removable;
        fields.syncsWithICloud = removable;
        return LargeFile::make(fields, home.path(""));
    }
    // Ids of the flat list in the order shown, copied into strings so that they can be compared
    // after the list has changed. Under the grouped list the flat model has no rows and this gives
    // an empty vector.
    std::vector<std::string> shownIDs() {
        std::vector<std::string> ids;
        for (const auto& row : model.rows()->rows()) ids.emplace_back(row.key());
        return ids;
    }

    // One of the tab's settings changed at random: 0 the order, 1 the chip, 2 the search.
    void changeSetting(unsigned which, std::mt19937& random) {
        // A chip drawn here may have no rows at the moment. The tab then reads as "all" while the
        // store keeps the chosen value, so these draws also cover a chip that comes to life when
        // matching rows arrive.
        static const char* const chips[] = {"all", "duplicates", "video", "audio", "pdf", "archive", "icloud"};
        // The queries "c", "cl" and "clip" extend one another, so a draw may narrow or widen the
        // search before it. "zip b" has two words and the empty one ends the search.
        static const char* const queries[] = {"", "c", "cl", "clip", "b", "e", "zip b"};
        if (which == 0)
            model.selectSort(QString::fromLatin1(
                SortOptions::rawValue(SortOptions::allCases[random() % SortOptions::allCases.size()]).data()));
        else if (which == 1)
            model.selectCategory(QString::fromLatin1(chips[random() % std::size(chips)]));
        else
            model.setSearchQuery(QString::fromUtf8(queries[random() % std::size(queries)]));
    }
    // The tab shows what a tab made afresh over the same store and search
    // shows, and each row's tick is the store's.
    void expectAsFreshTab() {
        // The search text lives in the view model and has to be copied to the fresh one, while the
        // chip comes along with the store. The duplicates-only switch is not copied, so tests that
        // call this helper leave it off. A failed ASSERT leaves this function alone and not the
        // test, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        LargeFilesViewModel fresh;
        fresh.setSearchQuery(model.searchQuery());
        fresh.setStore(store.get());
        ASSERT_EQ(model.visibleIndices(), fresh.visibleIndices());
        if (model.showsGroupedList()) ASSERT_EQ(model.sections(), fresh.sections());
        ASSERT_EQ(model.chipRow(), fresh.chipRow());
        ASSERT_EQ(model.selectAllState(), fresh.selectAllState());
        ASSERT_EQ(rowsOf(model), rowsOf(fresh));
        // Comparing the two tabs would not notice a tick that both show wrongly, so the ticks are
        // also held against the store's selection.
        for (const auto& shown : model.rows()->rows())
            ASSERT_EQ(shown.isSelected, store->largeFileSelection().contains(shown.key())) << shown.key();
        fresh.setStore(nullptr);
    }
    // Every row a tab shows, flat and in cards, with what it shows of it.
    static std::vector<std::tuple<std::string, int, std::optional<int>, bool>> rowsOf(LargeFilesViewModel& tab) {
        std::vector<std::tuple<std::string, int, std::optional<int>, bool>> rows;
        // A flat row stands at its visible index's place in the store's list.
        const auto& flat = tab.rows()->rows();
        // A flat row does not carry its place in the store's list here, so the place is taken from
        // the visible index at the same position. at() throws when there are more rows than
        // visible indices instead of reading past the end.
        for (std::size_t k = 0; k < flat.size(); ++k)
            rows.emplace_back(std::string(flat[k].key()), tab.visibleIndices().at(k), flat[k].copyCount,
                              flat[k].isSelected);
        // A card's row names its place itself. Its key is prefixed with the set's id, as in
        // "set0/" followed by the path, so a file that moves from one set to another shows up as a
        // difference.
        for (const auto& card : tab.cards()->rows())
            for (const auto& row : card.members)
                rows.emplace_back(card.groupID + "/" + std::string(row.key()), row.storeIndex, row.copyCount,
                                  row.isSelected);
        return rows;
    }

    std::unique_ptr<KestroStore> store;
    LargeFilesViewModel model;
    int scans = 0;
};

TEST_F(LargeFilesViewModelTest, WithNoStoredValuesTheTabSortsLargestFirstAt100MegabytesAndAnyTime) {
    EXPECT_EQ(model.sort(), "sizeDesc");
    EXPECT_EQ(model.sizeMenuLabel(), "Larger than 100 MB");
    EXPECT_EQ(model.ageMenuLabel(), "Last used: Any time");
    // None of these three values is one the tab offers: size falls back to 100, age to "Any time"
    // and order to largest first. The model is asked straight after the defaults change, with no
    // call to it in between, so its answers must follow the defaults. The step below 100 MB is 50
    // MB.
    defaults->set("filter.largeFiles.size", 75);
    defaults->set("filter.largeFiles.lastUsed", 45);
    defaults->set("sort.largeFiles", "biggest");
    EXPECT_EQ(model.sizeValue(), 100);
    EXPECT_EQ(model.lowerThreshold(), LargeFileSizeThreshold::mb50);
    EXPECT_EQ(model.ageMenuLabel(), "Last used: Any time");
    EXPECT_EQ(model.currentSort(), SortOption::sizeDesc);
}

TEST_F(LargeFilesViewModelTest, MenuChoicesStoreTheirNumberAndScanEvenWhenUnchanged) {
    model.chooseSize(250);
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 250);
    EXPECT_EQ(scans, 1);
    // Choosing the value already in force still asks for a scan, so the count goes from 1 to 2
    // while the stored number stays 250.
    model.chooseSize(250);
    EXPECT_EQ(scans, 2);
    model.chooseAge(180);
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.lastUsed"), 180);
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(model.ageMenuLabel(), "Last used: Over 6 months ago");

    // At 5 there is no lower step: the stored number stays 5 and the scan count stays 3. From 1024
    // the next step down is 500, which is stored and asks for the fourth scan.
    defaults->set("filter.largeFiles.size", 5);
    model.tryLowerThreshold();
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 5);
    EXPECT_EQ(scans, 3);
    defaults->set("filter.largeFiles.size", 1024);
    model.tryLowerThreshold();
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 500);
    EXPECT_EQ(scans, 4);
}

TEST_F(LargeFilesViewModelTest, AChosenChipWithoutRowsReadsAsAllWhileTheStoreKeepsIt) {
    store->setLargeFiles({file("Music/a.mp3", 10, LargeFileCategory::audio)});
    // The one row is audio, so the video chip has nothing to show. The active chip reads "all" and
    // the row stays visible, yet the store still holds "video" and the choice is not lost.
    model.selectCategory("video");
    EXPECT_EQ(store->largeFileCategoryFilter(), "video");
    EXPECT_EQ(model.activeChip(), "all");
    EXPECT_EQ(model.visibleIndices().size(), 1u);
    // Duplicates-only overrides the stored chip, and with no set known nothing is listed. Unlike
    // the video chip above, it does not fall back to "all" when empty: the tab shows the
    // filtered-empty state with its message.
    model.setDuplicatesOnly(true);
    EXPECT_EQ(model.activeChip(), "duplicates");
    EXPECT_TRUE(model.visibleIndices().empty());
    EXPECT_EQ(model.contentState(), LargeFilesViewModel::ContentState::FilteredEmpty);
    EXPECT_EQ(model.filteredEmptyMessage(), "No files match this filter.");
    EXPECT_FALSE(model.showsClearSearch());
    EXPECT_FALSE(model.showsDeleteExtraCopies()) << "no set is listed";
}

// Large files found, none of them copies: the duplicate finder's empty list
// says the size filter hides smaller copies once nothing else can, and
// offers the lower size that shows them.
TEST_F(LargeFilesViewModelTest, TheDuplicateFinderSaysWhenTheSizeFilterHidesCopiesAndHowToShowThem) {
    struct Case {
        const char* name;
        int sizeMegabytes;
        bool scanned;
        bool checking;
        const char* query;
        const char* message;
        // The empty list's button to a lower size, or none.
        const char* button;
    };
    const Case cases[] = {
        {"scanned at 100 MB", 100, true, false, "",
         "No duplicates of 100 MB or more. The size filter hides smaller files.", "Try 50 MB"},
        {"scanned at the lowest size", 5, true, false, "", "No duplicates of 5 MB or more.", ""},
        {"scan not over", 100, false, false, "", "No files match this filter.", ""},
        {"duplicate check running", 100, true, true, "", "No files match this filter.", ""},
        {"a search narrows it", 100, true, false, "tax", "No files match \"tax\".", ""},
    };
    // Sizes are plain bytes, far below the thresholds in the table. The store lists the rows it is
    // handed as they are, so changing the size setting below alters the message and the button but
    // not which rows exist.
    store->setLargeFiles({file("Movies/a.mov", 300), file("Downloads/b.zip", 200, LargeFileCategory::archive)});
    model.setDuplicatesOnly(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set("filter.largeFiles.size", c.sizeMegabytes);
        // The cases share one store, so a check begun by one case must be ended before the next.
        // The reset comes before beginChecking, which would otherwise be undone at once.
        store->largeFileDuplicates().reset();
        if (c.checking) store->largeFileDuplicates().beginChecking();
        // An empty optional stands for a scan that has not ended. In that case the size filter
        // cannot yet be blamed for the empty list, and the general message is expected.
        store->setLargeFileScanSummary(c.scanned ? std::optional(LargeFileScanSummary{}) : std::nullopt);
        model.setSearchQuery(QString::fromLatin1(c.query));
        ASSERT_EQ(model.contentState(), LargeFilesViewModel::ContentState::FilteredEmpty);
        EXPECT_EQ(model.filteredEmptyMessage(), c.message);
        // The view shows the button while the size filter is named and a lower size exists.
        EXPECT_EQ(model.sizeFilterHidesCopies() ? model.tryLowerTitle() : QString(), c.button);
    }
    // The chips count what the list shows: nothing.
    for (const auto& chip : model.chipRow().chips) EXPECT_EQ(chip.count, 0) << chip.id;
}

TEST_F(LargeFilesViewModelTest, SelectAllAddsTheVisibleRowsInOnePublicationAndLeavesHiddenOnesAlone) {
    store->setLargeFiles({file("Movies/a.mov", 30), file("Movies/b.mov", 20), file("Movies/c.mov", 10),
                          file("Music/hidden.mp3", 5, LargeFileCategory::audio)});
    model.selectCategory("video");
    const auto& ids = store->largeFiles();
    // Three rows are ticked before the spy is attached: two of the three visible videos and the
    // hidden audio file. The state reads 1 for some of the visible rows, against 0 for none and 2
    // for all; the hidden tick does not count towards it.
    store->setLargeFileSelected(ids[0].id, true);
    store->setLargeFileSelected(ids[1].id, true);
    store->setLargeFileSelected(ids[3].id, true);
    EXPECT_EQ(model.selectAllState(), 1);
    QSignalSpy publications(&store->largeFileSelection(), &LargeFileSelection::idsChanged);
    // From a partial selection the toggle completes it, adding the third video. From a full one it
    // clears, taking away the three visible ids and leaving ids[3], which the chip hides. The
    // state is then 0 although the store still holds one tick.
    model.toggleSelectAll();
    EXPECT_EQ(publications.count(), 1);
    EXPECT_EQ(model.selectAllState(), 2);
    model.toggleSelectAll();
    EXPECT_EQ(store->largeFileSelection().ids(), (std::set<std::string>{ids[3].id}));
    EXPECT_EQ(model.selectAllState(), 0);
    // With no visible row there is nothing to toggle, so the control is disabled.
    model.setSearchQuery("nothing matches");
    EXPECT_FALSE(model.selectAllEnabled());
}

TEST_F(LargeFilesViewModelTest, SearchWithoutMatchesOffersClearSearch) {
    store->setLargeFiles({file("Movies/a.mov", 30)});
    // The search alone empties the list here, so the message quotes it and a way to clear it is
    // offered. Clearing brings the row back, which shows that the row was hidden and not dropped.
    model.setSearchQuery("tax 2021");
    EXPECT_EQ(model.contentState(), LargeFilesViewModel::ContentState::FilteredEmpty);
    EXPECT_EQ(model.filteredEmptyMessage(), "No files match \"tax 2021\".");
    EXPECT_TRUE(model.showsClearSearch());
    model.clearSearch();
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_EQ(model.contentState(), LargeFilesViewModel::ContentState::List);
}

TEST_F(LargeFilesViewModelTest, AwaitingTheFirstScanShowsThePlaceholderWithTheRecordedScan) {
    // The clock stands still at 20,000 days after the epoch and the records are dated two hours
    // before it, so the age in the line does not depend on when the test runs.
    auto clock = std::make_shared<fixtures::ManualClock>(Date{} + 24h * 20'000);
    model.setClock(clock);
    ASSERT_TRUE(store->isAwaitingFirstLargeFileScan());
    EXPECT_EQ(model.contentState(), LargeFilesViewModel::ContentState::Placeholder);
    EXPECT_FALSE(model.showsControls());
    struct Case {
        int64_t count;
        std::string expectedStart;
    };
    // Three and one cover plural and singular. The zero case has an empty start, which matches
    // whatever the line says; it is the second expectation in the loop, an empty line exactly when
    // the count is 0, that tests it.
    const Case cases[] = {{3, "Last scan found 3 files, "}, {1, "Last scan found 1 file, "}, {0, ""}};
    for (const auto& c : cases) {
        ScanRecord record;
        record.completedAt = clock->now() - 2h;
        record.count = c.count;
        record.bytes = 2'000'000'000;
        // The snapshot must equal the filter in force, 100 MB and no age limit by default, for the
        // line to appear. After the loop the setting goes to 50 while the record still says 100,
        // and the line vanishes.
        record.largeFileFilter = LargeFileFilterSnapshot{100, 0};
        store->setScanRecords({{OverviewCategory::largeFiles, record}});
        const auto line = model.lastScanLine().toStdString();
        EXPECT_EQ(line.substr(0, c.expectedStart.size()), c.expectedStart) << line;
        EXPECT_EQ(line.empty(), c.count == 0) << line;
    }
    // A record made under other thresholds says nothing of these.
    defaults->set("filter.largeFiles.size", 50);
    EXPECT_EQ(model.lastScanLine(), "");
}

TEST_F(LargeFilesViewModelTest, WithoutASummaryTheEmptyViewGivesTheHint) {
    EXPECT_EQ(model.emptyTitle(), "No Large Files Found");
    EXPECT_EQ(model.emptyHint(), "Try a lower size threshold or a shorter last-used window.");
    // Without a scan summary no lower size is offered, although the threshold in force is 100 MB
    // and 50 MB lies below it.
    EXPECT_EQ(model.tryLowerTitle(), "");
}

TEST_F(LargeFilesViewModelTest, TheListIdentityCountsScansThatEndUnderTheListAndTheGroupedSwitch) {
    store->setLargeFiles({file("Movies/a.mov", 30), file("Movies/b.mov", 30)});
    EXPECT_EQ(model.listIdentity(), "0-flat");
    // One switch on and off again makes one ended scan. Three pairs over a list that has rows take
    // the identity from "0-flat" to "3-flat"; the count is then kept when the grouped view changes
    // the second half.
    model.setIsLoading(true);
    model.setIsLoading(false);
    model.setIsLoading(true);
    model.setIsLoading(false);
    model.setIsLoading(true);
    model.setIsLoading(false);
    EXPECT_EQ(model.listIdentity(), "3-flat");
    const auto& files = store->largeFiles();
    store->largeFileDuplicates().finish(DuplicateIndex({{"abc", {files[0].id, files[1].id}, 30}}));
    model.selectCategory("duplicates");
    EXPECT_EQ(model.listIdentity(), "3-grouped");
    ASSERT_EQ(model.cards()->rowCount(), 1);
    EXPECT_EQ(model.cards()->data(model.cards()->index(0), LargeFileDuplicatesModel::TitleRole).toString(),
              "2 identical copies");
    EXPECT_TRUE(model.showsDeleteExtraCopies());
    // The grouped list is fed by the cards alone. The flat model is emptied meanwhile, so a file
    // is not shown by both models at once.
    EXPECT_EQ(model.rows()->rowCount(), 0);
}

TEST_F(LargeFilesViewModelTest, TheKeepOnlyInICloudButtonShowsTheSelectedTotalUnderItsChip) {
    // A decimal gigabyte: the title must show 1,000,000,000 plus half of that as 1.5 GB.
    constexpr int64_t gigabyte = 1'000'000'000;
    store->setLargeFiles(
        {file("Library/Mobile Documents/com~apple~CloudDocs/a.mov", gigabyte, LargeFileCategory::video, true),
         file("Library/Mobile Documents/com~apple~CloudDocs/b.mov", gigabyte / 2, LargeFileCategory::video, true)});
    EXPECT_FALSE(model.showsKeepOnlyInICloud());
    model.selectCategory("icloud");
    EXPECT_TRUE(model.showsKeepOnlyInICloud());
    // The iCloud chip shows the button before anything is ticked, but disabled and without a
    // total. Ticking both rows enables it and adds the sum; a running deletion disables it again
    // while the ticks stay.
    EXPECT_FALSE(model.keepOnlyInICloudEnabled());
    EXPECT_EQ(model.keepOnlyInICloudTitle(), "Keep Only in iCloud");
    for (const auto& row : store->largeFiles()) store->setLargeFileSelected(row.id, true);
    EXPECT_TRUE(model.keepOnlyInICloudEnabled());
    EXPECT_EQ(model.keepOnlyInICloudTitle(), "Keep Only in iCloud (1.5 GB)");
    store->setIsDeleting(true);
    EXPECT_FALSE(model.keepOnlyInICloudEnabled());
    store->setIsDeleting(false);
}

// The list models under the tester: a tick is one changed row, a removal a
// removal, and only a new chip, sort or search resets.
TEST_F(LargeFilesViewModelTest, ListChangesReachTheModelsAsTheSmallestSignals) {
    // In Fatal mode the tester aborts as soon as a model's signals contradict its contents, such
    // as an insertion announced with the wrong row count. It stays attached through all steps, so
    // consistency is checked during each change as well as after it.
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cardsTester(model.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setLargeFiles({file("Movies/a.mov", 30), file("Movies/b.mov", 20), file("Movies/c.mov", 10)});
    QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(model.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(model.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model.rows(), &QAbstractItemModel::dataChanged);
    struct Step {
        const char* name;
        std::function<void()> act;
        // Expected numbers of signals, not of rows: one dataChanged may cover several neighbours
        // and still counts as 1.
        int resets, removals, insertions, changes;
    };
    // Despite its name this gives whole rows, as a copy of the store's list. The steps edit the
    // copy and publish it, so the model learns of the change through the store alone.
    const auto ids = [&] { return store->largeFiles().values(); };
    // The steps build on each other and cannot be reordered. From a 30, b 20, c 10 the removal
    // leaves a, c; then d 5 arrives; then a becomes 31 and e 25 comes second; then e leaves and d
    // becomes 6. The last three steps reset the rows even where the same ones stay, as with the
    // video chip over videos.
    const Step steps[] = {
        {"a tick", [&] { store->setLargeFileSelected(ids()[1].id, true); }, 0, 0, 0, 1},
        {"a removal",
         [&] {
             auto files = ids();
             files.erase(files.begin() + 1);
             store->setLargeFiles(files);
         },
         0, 1, 0, 0},
        {"a published row",
         [&] {
             auto files = ids();
             files.push_back(file("Movies/d.mov", 5));
             store->setLargeFiles(files);
         },
         0, 0, 1, 0},
        {"a row changes under its id while another arrives",
         [&] {
             auto files = ids();
             files[0] = file("Movies/a.mov", 31);
             files.insert(files.begin() + 1, file("Movies/e.mov", 25));
             store->setLargeFiles(files);
         },
         0, 0, 1, 1},
        {"a row leaves while another changes under its id",
         [&] {
             auto files = ids();
             files.erase(files.begin() + 1);
             files.back() = file("Movies/d.mov", 6);
             store->setLargeFiles(files);
         },
         0, 1, 0, 1},
        {"a search", [&] { model.setSearchQuery("d"); }, 1, 0, 0, 0},
        {"a new sort", [&] { model.selectSort("nameAZ"); }, 1, 0, 0, 0},
        {"a new chip", [&] { model.selectCategory("video"); }, 1, 0, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The spies add up over the whole test. They are cleared before each step so that the
        // counts belong to that step alone.
        resets.clear();
        removals.clear();
        insertions.clear();
        changes.clear();
        step.act();
        EXPECT_EQ(resets.count(), step.resets);
        EXPECT_EQ(removals.count(), step.removals);
        EXPECT_EQ(insertions.count(), step.insertions);
        EXPECT_EQ(changes.count(), step.changes);
        // What each row shows is the store's row of that id.
        for (const auto& row : model.rows()->rows()) {
            const auto found = std::ranges::find(store->largeFiles(), row.key(), &LargeFile::id);
            ASSERT_NE(found, store->largeFiles().end());
            // The whole row is compared, because an id match alone would also pass with the old
            // size 30 left in place of 31.
            EXPECT_EQ(*row.file, *found);
        }
    }
}

TEST_F(LargeFilesViewModelTest, IndicesFollowTheRowsInThePublishingTurnAndNeverPassTheEnd) {
    store->setLargeFiles({file("Movies/a.mov", 30), file("Movies/b.mov", 20), file("Movies/c.mov", 10)});
    bool checked = false;
    // Qt calls directly connected slots in the order they were connected, and the view model
    // connected in SetUp. When this runs for the list that shrinks from three rows to one, indices
    // 1 and 2 must be gone already; a model that followed later would still show them here.
    QObject::connect(store.get(), &KestroStore::largeFilesChanged, &model, [&] {
        // Connected after the view model: it has already followed.
        for (const int index : model.visibleIndices()) EXPECT_LT(index, static_cast<int>(store->largeFiles().size()));
        checked = true;
    });
    store->setLargeFiles({file("Movies/a.mov", 30)});
    EXPECT_TRUE(checked);
    EXPECT_EQ(model.visibleIndices(), std::vector<int>{0});
    EXPECT_EQ(shownIDs(), std::vector<std::string>{store->largeFiles()[0].id});
    // Sections whose copies left the list are never read past its end.
    store->largeFileDuplicates().finish(
        DuplicateIndex({{"abc", {home.path("Movies/a.mov").string(), home.path("Movies/gone.mov").string()}, 30}}));
    // The set names a.mov, which is listed, and gone.mov, which is not. Whatever the tab makes of
    // such a set, an index of 1 or more would lie past the end of the one-row list.
    model.setDuplicatesOnly(true);
    for (const int index : model.visibleIndices()) EXPECT_LT(index, 1);
}

// Under the grouped list a tick changes the one card that lists the file,
// and Select All each card once, ticked members and all.
TEST_F(LargeFilesViewModelTest, ATickInTheGroupedListChangesOnlyTheCardThatListsIt) {
    store->setLargeFiles({file("Movies/a.mov", 30), file("Movies/a copy.mov", 30), file("Movies/b.mov", 20),
                          file("Movies/b copy.mov", 20), file("Movies/c.mov", 10)});
    const auto& files = store->largeFiles();
    store->largeFileDuplicates().finish(
        DuplicateIndex({{"first", {files[0].id, files[1].id}, 30}, {"second", {files[2].id, files[3].id}, 20}}));
    model.setDuplicatesOnly(true);
    QAbstractItemModelTester cardsTester(model.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.cards()->rowCount(), 2);
    QSignalSpy changes(model.cards(), &QAbstractItemModel::dataChanged);
    // Gives the cards changed since the last call and forgets them, so each expectation speaks of
    // one action. It reads the first row of each signal's range; two changed cards must therefore
    // come as two signals to give {0, 1}.
    const auto changedCards = [&] {
        std::vector<int> rows;
        for (const auto& signal : changes) rows.push_back(signal.at(0).value<QModelIndex>().row());
        changes.clear();
        return rows;
    };
    const auto ticked = [&](int card) {
        std::vector<bool> members;
        for (const auto& member : model.cards()->rows()[card].members) members.push_back(member.isSelected);
        return members;
    };

    // files[3] is the second member of the second set, so card 1 changes and card 0 stays silent,
    // with both its members unticked.
    store->setLargeFileSelected(files[3].id, true);
    EXPECT_EQ(changedCards(), std::vector<int>{1});
    EXPECT_EQ(ticked(1), (std::vector<bool>{false, true}));
    EXPECT_EQ(ticked(0), (std::vector<bool>{false, false}));

    // One of the four listed members is ticked already, so the toggle completes the selection.
    // Card 1 changes again for its other member, and each card is announced once although card 0
    // gains two ticks. The fifth file belongs to no set and stays unticked.
    model.toggleSelectAll();
    EXPECT_EQ(changedCards(), (std::vector<int>{0, 1}));
    EXPECT_EQ(ticked(0), (std::vector<bool>{true, true}));
    EXPECT_EQ(ticked(1), (std::vector<bool>{true, true}));
    EXPECT_FALSE(store->largeFileSelection().ids().contains(files[4].id)) << "not in a set, so not shown";
}

// The view model keeps each row's name key between changes; the order it
// shows is still the one the names give, after rows arrive and after a
// row's name changes under the same id.
TEST_F(LargeFilesViewModelTest, TheNameOrderFollowsArrivingAndRenamedRows) {
    // Keeps the path, and with it the id, while the shown name comes from the override. A name key
    // kept by id alone would be out of date after this.
    const auto renamed = [&](const std::string& relative, int64_t size, const std::string& name) {
        auto fields = LargeFile::Fields{};
        fields.path = home.path(relative);
        fields.sizeBytes = size;
        fields.category = LargeFileCategory::video;
        fields.displayNameOverride = name;
        return LargeFile::make(fields, home.path(""));
    };
    // The expected order, worked out from the store by the same rules but without the view model:
    // the fields are the rows, the sets, the chip, the search, duplicates-only and the order. The
    // indices point into the store's list and are turned into ids before they are compared.
    const auto freshOrder = [&] {
        const auto duplicates = store->largeFileDuplicates().index();
        TabInputs in{store->largeFiles(), duplicates, "all", "", false, SortOption::nameAZ};
        std::vector<std::string> ids;
        for (const int index : visibleIndices(in, sortedSections(in))) ids.push_back(store->largeFiles()[index].id);
        return ids;
    };
    const auto names = [&] {
        std::vector<std::string> shown;
        for (const auto& row : model.rows()->rows()) shown.push_back(row.file->displayName());
        return shown;
    };
    store->setLargeFiles({file("Movies/Zoe.mov", 40), file("Movies/alpha.mov", 30), file("Movies/Emile.mov", 20)});
    model.selectSort("nameAZ");
    // The order ignores case: by bytes the lower-case "alpha" would come after "Zoe".
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha.mov", "Emile.mov", "Zoe.mov"}));

    auto files = store->largeFiles().values();
    files.push_back(file("Movies/beta.mov", 10));
    store->setLargeFiles(files);
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha.mov", "beta.mov", "Emile.mov", "Zoe.mov"}));

    files = store->largeFiles().values();
    // The published order is Zoe, alpha, Emile, beta, so index 1 is alpha.mov. Under its new name
    // it must move from first to last; with the old name key it would stay first.
    files[1] = renamed("Movies/alpha.mov", 30, "zulu.mov");
    store->setLargeFiles(files);
    EXPECT_EQ(names(), (std::vector<std::string>{"beta.mov", "Emile.mov", "Zoe.mov", "zulu.mov"}));
    EXPECT_EQ(shownIDs(), freshOrder());
}

TEST_F(LargeFilesViewModelTest, TheTrashSheetListsTheSelectionLargestFirstAndCancelKeepsIt) {
    store->setLargeFiles({file("Downloads/ubuntu.iso", 8), file("Movies/holiday.mov", 9)});
    for (const auto& row : store->largeFiles()) store->setLargeFileSelected(row.id, true);
    LargeFileDeletionSheetModel sheet;
    sheet.setStore(store.get());
    store->setShowLargeFileDeletionSheet(true);
    ASSERT_EQ(sheet.sortedFiles().size(), 2u);
    // The ISO comes first in the store with 8 bytes, the film second with 9. The sheet puts the
    // film on top, so it orders the files itself and does not follow the list.
    EXPECT_EQ(sheet.sortedFiles()[0].displayName(), "holiday.mov");
    EXPECT_EQ(sheet.confirmTitle(), "Move 2 to Trash");
    EXPECT_EQ(sheet.files()[0].toMap()["folderPath"].toString().toStdString(), home.path("Movies").string());
    EXPECT_EQ(sheet.iCloudWarning(), "");
    // Cancelling closes the sheet through the store's flag and leaves both ticks, so the user can
    // open it again with the same files.
    sheet.cancel();
    EXPECT_FALSE(store->showLargeFileDeletionSheet());
    EXPECT_EQ(store->largeFileSelection().ids().size(), 2u);

    store->setShowLargeFileDeletionSheet(true);
    // The files are deselected while the sheet is open. It must follow the selection as it is now
    // and not a copy taken when it opened, so its count, title and size all drop to 0.
    store->setAllLargeFilesSelected(false, {store->largeFiles()[0].id, store->largeFiles()[1].id});
    EXPECT_EQ(sheet.itemCount(), 0);
    EXPECT_EQ(sheet.confirmTitle(), "Move 0 to Trash");
    EXPECT_EQ(sheet.sizeLine(), "Moving 0 bytes to Trash");
}

// The tab keeps each row's folded search text, the matches of recent
// searches and each order between changes; what it shows is still what
// the rules give the rows afresh, letter by letter, on a deleted letter,
// under every chip and order, and after the list changes under a search.
TEST_F(LargeFilesViewModelTest, KeptSearchesAndOrdersShowWhatTheRulesGiveAfresh) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setLargeFiles({file("Movies/Hólidáy 1.mov", 40), file("Movies/HOLIDAY 2.mp4", 30),
                          file("Music/holiday mix.mp3", 30, LargeFileCategory::audio),
                          file("Documents/Zoë report.pdf", 20, LargeFileCategory::pdf),
                          file("Pictures/Ångström.png", 10, LargeFileCategory::image),
                          file("Downloads/ZOE backup.zip", 5, LargeFileCategory::archive)});
    // Runs the rules over the rows with the chip, search and order now in force and none of the
    // view model's kept state. Duplicates-only is false, as this test does not switch it on.
    const auto fresh = [&] {
        const auto duplicates = store->largeFileDuplicates().index();
        const auto query = model.searchQuery().toStdString();
        TabInputs in{store->largeFiles(), duplicates, store->largeFileCategoryFilter(), query, false,
                     model.currentSort()};
        std::vector<std::string> ids;
        for (const int index : visibleIndices(in, sortedSections(in))) ids.push_back(store->largeFiles()[index].id);
        return ids;
    };
    const auto check = [&](const std::string& step) {
        SCOPED_TRACE(step + " \"" + model.searchQuery().toStdString() + "\"");
        EXPECT_EQ(shownIDs(), fresh());
        int all = 0;
        // The first chip counts the rows that match the search whatever chip is chosen, so the
        // expected number is made with LargeFile::matches over the whole list and not from the
        // rows shown.
        for (const auto& file : store->largeFiles()) all += file.matches(model.searchQuery().toStdString()) ? 1 : 0;
        ASSERT_FALSE(model.chipRow().chips.empty());
        EXPECT_EQ(model.chipRow().chips.front().count, all);
    };
    // Nine characters, typed one at a time, so each search but the first extends the one before
    // and may reuse its matches. Cutting two then goes back to the seven-letter word, where
    // "HOLIDAY 2.mp4" must not be the sole match carried over.
    const QString word = QStringLiteral("hólidáy 2");
    for (int k = 1; k <= word.size(); ++k) {
        model.setSearchQuery(word.left(k));
        check("typed");
    }
    model.setSearchQuery(word.left(word.size() - 2));
    check("a letter and the blank deleted");
    // Covers case, accents given and left out, a doubled blank, words in another order than in the
    // name, and no match at all. What counts as a match is left to the rules that the check runs
    // afresh.
    for (const auto* query : {"ZOE", "zoë", "angstrom", "ångström  png", "mix holi", "nothing"}) {
        model.setSearchQuery(QString::fromUtf8(query));
        for (const auto* chip : {"all", "video", "audio", "pdf"})
            for (const auto* sort : {"sizeDesc", "sizeAsc", "nameAZ", "dateNewest"}) {
                model.selectCategory(QString::fromLatin1(chip));
                model.selectSort(QString::fromLatin1(sort));
                check(std::string(chip) + ", " + sort);
            }
    }
    model.selectCategory(QStringLiteral("all"));
    model.setSearchQuery(QStringLiteral("holiday"));
    auto files = store->largeFiles().values();
    // Index 1 is "HOLIDAY 2.mp4". It leaves while the search "holiday" is in force and "holiday
    // 3.mov" arrives, so the first file, the mix and the new one make the 3 rows expected at the
    // end.
    files.erase(files.begin() + 1);
    files.push_back(file("Movies/holiday 3.mov", 35));
    store->setLargeFiles(files);
    check("a row gone and one arrived under the search");
    EXPECT_EQ(model.rows()->rowCount(), 3);
}

// Each order is carried over a change: the rows kept keep their order and
// each row placed anew (arrived or changed) is set among them by its key.
// Under every order, rows placed first, last, among equal keys, several at
// once and a changed row land where a stable sort of the new list puts them.
TEST_F(LargeFilesViewModelTest, RowsPlacedAnewLandWhereAFreshOrderPutsThem) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Sets a date as well as a size, so that orders by date have something to sort by. The days
    // count from 19,000 days after the epoch.
    const auto dated = [&](const std::string& relative, int64_t size, int days) {
        LargeFile::Fields fields;
        fields.path = home.path(relative);
        fields.sizeBytes = size;
        fields.lastUsed = Date{} + std::chrono::hours(24 * (19'000 + days));
        fields.category = LargeFileCategory::video;
        return LargeFile::make(fields, home.path(""));
    };
    // D and c share size 20 and day 2, so they tie by size and by date, while by name c comes
    // before D. A row placed among them shows whether ties keep the order of the list.
    const std::vector<LargeFile> listed{dated("Movies/b.mov", 30, 3), dated("Movies/D.mov", 20, 2),
                                        dated("Movies/c.mov", 20, 2), dated("Movies/e.mov", 10, 1)};
    const auto fresh = [&] {
        const auto duplicates = store->largeFileDuplicates().index();
        TabInputs in{store->largeFiles(), duplicates, "all", "", false, model.currentSort()};
        std::vector<std::string> ids;
        for (const int index : visibleIndices(in, sortedSections(in))) ids.push_back(store->largeFiles()[index].id);
        return ids;
    };
    struct Change {
        const char* name;
        std::function<void(std::vector<LargeFile>&)> apply;
    };
    // "placed first" adds its row at the end of the list and "placed last" at the front, so a
    // row's place in the list does not give its place on screen away. "c.mov " with a trailing
    // blank is another path and so another id, with a name almost equal to that of c.mov. The
    // changed row b drops from size 30 to 15 and from day 3 to day 1.
    const Change changes[] = {
        {"placed first", [&](auto& files) { files.push_back(dated("Movies/A.mov", 40, 4)); }},
        {"placed last", [&](auto& files) { files.insert(files.begin(), dated("Movies/z.mov", 5, 0)); }},
        {"among equal keys", [&](auto& files) { files.insert(files.begin() + 2, dated("Movies/c.mov ", 20, 2)); }},
        {"several at once",
         [&](auto& files) {
             files.push_back(dated("Movies/C.mov", 20, 2));
             files.insert(files.begin(), dated("Movies/f.mov", 10, 1));
             files.push_back(dated("Movies/a.mov", 50, 5));
         }},
        {"a row changed", [&](auto& files) { files[0] = dated("Movies/b.mov", 15, 1); }},
    };
    for (const auto sort : SortOptions::allCases) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(SortOptions::rawValue(sort)) + ", " + change.name);
            // The plain list goes in again before each change, so no change builds on the one
            // before. The check ahead of the change makes sure that the carried order was right to
            // begin with.
            store->setLargeFiles(listed);
            model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data()));
            ASSERT_EQ(shownIDs(), fresh());
            auto files = listed;
            change.apply(files);
            store->setLargeFiles(files);
            EXPECT_EQ(shownIDs(), fresh());
            // And again from the list so carried, so that a change follows one carried over.
            files.push_back(dated("Movies/g.mov", 20, 2));
            store->setLargeFiles(files);
            EXPECT_EQ(shownIDs(), fresh());
        }
    }
}

// What the tab carries from one list to the next (its copies of the rows,
// their ticks, orders, searches, sets) must show exactly what a tab made
// afresh over the same store shows, over random changes of the list, the
// duplicate sets, the order, chip, search and ticks, arriving in any order
// (a list before its sets, sets naming rows not yet listed, and so on).
TEST_F(LargeFilesViewModelTest, CarriedStateShowsWhatAFreshTabShowsThroughRandomChanges) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cardsTester(model.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    static const char* const names[] = {"Clip.mov", "clip.MOV",  "Été.mp4",  "holiday.mov",
                                        "Zoë.mp3",  "alpha.pdf", "Beta.zip", "beta b.zip"};
    static const LargeFileCategory categories[] = {LargeFileCategory::video, LargeFileCategory::audio,
                                                   LargeFileCategory::pdf, LargeFileCategory::archive};
    // Maps k to one fixed path, so a second call with the same k and another size gives the same
    // file changed. For k = 3 it is "Movies/3holiday.mov". The 16 values used give 16 different
    // ids, and the category comes from k, not from the extension.
    const auto member = [&](int k, int64_t size) {
        return file((k % 2 ? "Movies/" : "Music/") + std::to_string(k % 5) + names[k % std::size(names)], size,
                    categories[k % std::size(categories)]);
    };
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Four sizes for up to 16 rows make ties common, so the order among equal rows is tested
        // all the time.
        const auto size = [&] { return int64_t{10} * (1 + static_cast<int64_t>(random() % 4)); };
        store->setLargeFiles({});
        store->largeFileDuplicates().reset();
        store->largeFileSelection().setIds({});
        model.setSearchQuery({});
        model.selectSort(QStringLiteral("sizeDesc"));
        for (int step = 0; step < 30; ++step) {
            auto files = store->largeFiles().values();
            const auto op = random() % 13;
            switch (op) {
            case 0: {  // a new list, in any order, some rows changed
                files.clear();
                for (int k = 0; k < 16; ++k)
                    if (random() % 2) files.push_back(member(k, size()));
                std::shuffle(files.begin(), files.end(), random);
                store->setLargeFiles(files);
                break;
            }
            case 1:  // rows arrive among the listed ones
                for (int k = 0; k < 16; ++k) {
                    auto arriving = member(k, size());
                    // An id already listed is left out, so the list keeps one row per file. The
                    // position is drawn from size + 1 places, which allows the end and also avoids
                    // dividing by zero on an empty list.
                    if (random() % 3 == 0 && std::ranges::find(files, arriving.id, &LargeFile::id) == files.end())
                        files.insert(files.begin() + static_cast<long>(random() % (files.size() + 1)), arriving);
                }
                store->setLargeFiles(files);
                break;
            case 2:  // rows leave
                std::erase_if(files, [&](const LargeFile&) { return random() % 4 == 0; });
                store->setLargeFiles(files);
                break;
            case 3:  // a row changes under its id
                if (files.empty()) break;
                {
                    auto& changed = files[random() % files.size()];
                    LargeFile::Fields fields;
                    fields.path = changed.path;
                    // The drawn sizes are multiples of 10, so adding 5 puts the row between them:
                    // 10 becomes 15 and may have to move past its neighbours. The path is kept,
                    // and so is the id.
                    fields.sizeBytes = changed.sizeBytes + 5;
                    fields.category = changed.category;
                    changed = LargeFile::make(fields, home.path(""));
                }
                store->setLargeFiles(files);
                break;
            case 4: {  // new sets, which may name rows not listed; a file is in one set at most
                std::vector<int> members(16);
                for (int k = 0; k < 16; ++k) members[k] = k;
                std::shuffle(members.begin(), members.end(), random);
                std::vector<DuplicateGroup> groups;
                for (int g = 0; g < 3; ++g) {
                    DuplicateGroup group;
                    group.id = "set" + std::to_string(g);
                    group.sizeBytes = size();
                    // The bound is drawn again on each pass. Passes 0 and 1 run whatever is drawn
                    // and pass 2 runs when the draw gives 3, so a set has two or three files. Each
                    // set takes from its own block of four shuffled members (0 to 2, 4 to 6, 8 to
                    // 10), so no file falls into two sets.
                    for (int c = 0; c < 2 + static_cast<int>(random() % 2); ++c)
                        group.fileIDs.push_back(member(members[static_cast<std::size_t>(g * 4 + c)], 0).id);
                    groups.push_back(std::move(group));
                }
                store->largeFileDuplicates().finish(DuplicateIndex(groups));
                break;
            }
            case 5:
            case 6:
            case 7:
                changeSetting(op - 5, random);
                break;
            case 8:
                // The file is drawn from the whole list, so the tick may go to a row that the chip
                // or search hides.
                if (!files.empty()) model.toggleRow(QString::fromStdString(files[random() % files.size()].id));
                break;
            case 9:
                model.toggleSelectAll();
                break;
            case 10: {  // rows cleared away where they stand
                std::vector<LargeFile> gone;
                for (const auto& row : files)
                    if (random() % 4 == 0) gone.push_back(row);
                if (!gone.empty()) store->removeClearedLargeFileRows(gone);
                break;
            }
            case 11: {  // rows leave where they stand, the sets unchanged
                std::set<std::string> gone;
                for (const auto& row : files)
                    if (random() % 4 == 0) gone.insert(row.id);
                store->eraseLargeFilesIf([&](const LargeFile& row) { return gone.contains(row.id); });
                break;
            }
            case 12: {  // a scan's arrivals merged where they belong
                std::vector<LargeFile> arriving;
                for (int k = 0; k < 16; ++k) {
                    auto row = member(k, size());
                    if (random() % 4 == 0 && std::ranges::find(files, row.id, &LargeFile::id) == files.end() &&
                        std::ranges::find(arriving, row.id, &LargeFile::id) == arriving.end())
                        arriving.push_back(std::move(row));
                }
                store->mergeLargeFileArrivals(arriving);
                break;
            }
            }
            SCOPED_TRACE("step " + std::to_string(step) + ", change " + std::to_string(op));
            // Stops the test at the first step that differs. Later steps build on the same carried
            // state and would fail for the same cause.
            ASSERT_NO_FATAL_FAILURE(expectAsFreshTab());
        }
    }
}

// The tab keeps each row's tick by the row's place in the list: a tick
// must stay with its file when rows arrive above it, leave, change under
// the same id, when the store's set is replaced, and under another store.
TEST_F(LargeFilesViewModelTest, TicksStayWithTheirFilesWhateverTheListDoes) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setLargeFiles(
        {file("Movies/a.mov", 40), file("Movies/b.mov", 30), file("Movies/c.mov", 20), file("Movies/d.mov", 10)});
    store->setLargeFileSelected(store->largeFiles()[1].id, true);
    store->setLargeFileSelected(store->largeFiles()[3].id, true);
    const auto withSize = [&](const std::string& relative, int64_t size) { return file(relative, size); };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // The steps run on one list. After e arrives on top, the first two rows, e and a, leave and b,
    // c, d remain with b and d ticked. When b is pushed with size 5 its first row is still there,
    // so the list handed over names that id twice and the tick is expected wherever the id
    // appears.
    const Step steps[] = {
        {"a row arrives above the ticked ones",
         [&] {
             auto files = store->largeFiles().values();
             files.insert(files.begin(), withSize("Movies/e.mov", 50));
             store->setLargeFiles(files);
         }},
        {"rows leave",
         [&] {
             auto files = store->largeFiles().values();
             files.erase(files.begin(), files.begin() + 2);
             store->setLargeFiles(files);
         }},
        {"a ticked row changes under its id",
         [&] {
             auto files = store->largeFiles().values();
             files.back() = withSize("Movies/d.mov", 11);
             store->setLargeFiles(files);
         }},
        {"a ticked row arrives again",
         [&] {
             auto files = store->largeFiles().values();
             files.push_back(withSize("Movies/b.mov", 5));
             store->setLargeFiles(files);
         }},
        {"the set is replaced", [&] { store->largeFileSelection().setIds({home.path("Movies/c.mov").string()}); }},
        {"the set is emptied", [&] { store->largeFileSelection().setIds({}); }},
        {"another store",
         [&] {
             auto other = makeStore();
             other->setLargeFiles({withSize("Movies/x.mov", 30), withSize("Movies/y.mov", 20)});
             other->setLargeFileSelected(other->largeFiles()[1].id, true);
             // The model moves to the new store before the old one is freed by the assignment on
             // the next line. The fixture then owns the new store, and TearDown detaches the model
             // from it as usual.
             model.setStore(other.get());
             store = std::move(other);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Fetched anew after each step, because the last one replaces the store and a reference
        // taken before the loop would refer to a freed selection.
        const auto& ticked = store->largeFileSelection().ids();
        ASSERT_EQ(model.rows()->rowCount(), static_cast<int>(store->largeFiles().size()));
        for (int k = 0; k < model.rows()->rowCount(); ++k) {
            // Reads through the model's roles, the way a view does, so the test covers what is
            // displayed and not just the rows kept behind it.
            const auto id = model.rows()->data(model.rows()->index(k), RowIDRole).toString().toStdString();
            EXPECT_EQ(model.rows()->data(model.rows()->index(k), IsSelectedRole).toBool(), ticked.contains(id)) << id;
        }
    }
    // Of the last store's two rows only y.mov is ticked, hence 1 for a partial selection.
    EXPECT_EQ(model.selectAllState(), 1);
}

// Select All redraws only the rows whose tick changed, each run of
// neighbours in one signal, and a tick still finds its row afterwards.
TEST_F(LargeFilesViewModelTest, SelectAllAnnouncesRunsOfChangedRows) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setLargeFiles({file("Movies/a.mov", 50), file("Movies/b.mov", 40), file("Movies/c.mov", 30),
                          file("Movies/d.mov", 20), file("Movies/e.mov", 10)});
    QSignalSpy changes(model.rows(), &QAbstractItemModel::dataChanged);
    // First and last row of each dataChanged since the previous call, so that a run of neighbours
    // shows as one pair such as {3, 4}.
    const auto ranges = [&] {
        std::vector<std::pair<int, int>> found;
        for (const auto& signal : changes)
            found.emplace_back(signal.at(0).value<QModelIndex>().row(), signal.at(1).value<QModelIndex>().row());
        changes.clear();
        return found;
    };
    store->setLargeFileSelected(store->largeFiles()[1].id, true);
    store->setLargeFileSelected(store->largeFiles()[2].id, true);
    ASSERT_EQ(ranges(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    // Rows 1 and 2 are ticked already and must not be redrawn, so they split the change into row 0
    // and rows 3 to 4. Clearing afterwards changes all five, which is one run from 0 to 4.
    model.toggleSelectAll();
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{0, 0}, {3, 4}}));
    EXPECT_EQ(store->largeFileSelection().ids().size(), 5u);
    model.toggleSelectAll();
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_TRUE(store->largeFileSelection().ids().empty());
    model.toggleRow(QString::fromStdString(store->largeFiles()[4].id));
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{4, 4}}));
}

// The selection tells its observers which listed rows a change touched,
// only while it publishes it, and publishes a change that touched nothing
// all the same; an id no row carries is picked without naming a row.
TEST_F(LargeFilesViewModelTest, ASelectionChangeIsAnnouncedWhileItIsPublished) {
    store->setLargeFiles({file("Movies/a.mov", 50), file("Movies/b.mov", 40)});
    auto& selection = store->largeFileSelection();
    std::vector<std::pair<bool, std::vector<int>>> seen;
    // Called while the change is being published, the one time the announcement can be read. When
    // there is none, as with setIds, the row -9 is recorded; no real row is negative, so the mark
    // cannot be mistaken for one.
    QObject::connect(&selection, &LargeFileSelection::idsChanged, &selection, [&] {
        const auto* change = selection.announcedChange();
        if (!change) return seen.emplace_back(false, std::vector<int>{-9}), void();
        seen.emplace_back(change->isSelected, std::vector<int>(change->rows.begin(), change->rows.end()));
    });
    const auto& a = store->largeFiles()[0].id;
    const auto& b = store->largeFiles()[1].id;
    // Views of the ids held by the store's rows, valid as long as the list is not changed. The
    // rows announced follow the order given here, {1, 0}, and the path that is not listed adds no
    // row number though it does enter the selection.
    const std::vector<std::string_view> both{b, a, "/elsewhere/c.mov"};
    selection.changeIds(true, both);
    // Repeats the same change. Both ids are ticked already, yet observers are told once more with
    // the same rows.
    selection.changeIds(true, both);
    const std::vector<std::string_view> one{a};
    selection.changeIds(false, one);
    EXPECT_EQ(selection.ids(), (IDSet{b, "/elsewhere/c.mov"}));
    selection.setIds({"c"});
    EXPECT_EQ(selection.ids(), (IDSet{"c"}));
    EXPECT_EQ(selection.announcedChange(), nullptr);
    const std::vector<std::pair<bool, std::vector<int>>> expected{
        {true, {1, 0}}, {true, {1, 0}}, {false, {0}}, {false, {-9}}};
    EXPECT_EQ(seen, expected);
}

// A list the setter replaces is freed by a worker; the list in force is
// never the one handed over, also when it is changed where it stands.
TEST_F(LargeFilesViewModelTest, LongListsReplacedOrChangedInPlaceKeepTheirRows) {
    const auto longList = [&](const std::string& folder, int count) {
        std::vector<LargeFile> files;
        // Sizes fall by one per row, from 1000 down to 601 for the longer list, so rows are
        // distinct and stand largest first from the start.
        for (int k = 0; k < count; ++k) files.push_back(file(folder + "/" + std::to_string(k) + ".mov", 1'000 - k));
        return files;
    };
    store->setLargeFiles(longList("Movies", 400));
    // The test's own copy, kept to compare with after the store has been given the same rows.
    const auto replacement = longList("Downloads", 300);
    store->setLargeFiles(replacement);
    EXPECT_EQ(store->largeFiles(), replacement);
    store->setLargeFilesInPlace([](KestroStore::LargeFiles& files) {
        files.pop_back();
        return true;
    });
    ASSERT_EQ(store->largeFiles().size(), 299u);
    // The store has 299 rows after the pop and the replacement 300, so the comparison stays inside
    // both. The ASSERT on the size comes first to guarantee that.
    EXPECT_TRUE(std::equal(store->largeFiles().begin(), store->largeFiles().end(), replacement.begin()));
    EXPECT_EQ(model.rows()->rowCount(), 299);
}

TEST_F(LargeFilesViewModelTest, ALongListShowsWhatAFreshTabShowsWhileItsSpareRoomIsMadeOnAWorker) {
    // Long enough that the tab's spare per-row memory is made on a worker
    // and taken over between changes, whenever the worker is done.
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::mt19937 random(7);
    // Counts on through the whole test, so each row made has a path of its own and an arrival
    // never repeats a listed file.
    int made = 0;
    const auto arrivals = [&](int count) {
        std::vector<LargeFile> rows;
        for (int k = 0; k < count; ++k, ++made)
            rows.push_back(
                file("Movies/" + std::to_string(made) + ".mov", 1'000 + static_cast<int64_t>(random() % 500)));
        return rows;
    };
    const auto shown = [](LargeFilesViewModel& tab) {
        std::vector<std::pair<std::string, int>> rows;
        const auto& flat = tab.rows()->rows();
        for (std::size_t k = 0; k < flat.size(); ++k)
            rows.emplace_back(std::string(flat[k].key()), tab.visibleIndices().at(k));
        return rows;
    };
    auto first = arrivals(4'200);
    std::ranges::stable_sort(first, std::greater<>(), &LargeFile::sizeBytes);
    store->setLargeFiles(first);
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        // Every other change finds the worker's room ready.
        if (step % 2 == 0) QThreadPool::globalInstance()->waitForDone();
        if (step % 3 == 2) {
            const auto& rows = store->largeFiles();
            // Ids are copied into a set before the erase, since the rows they come from may move
            // or go. Both draws can hit the same row, so one or two rows leave.
            const std::set<std::string> leaving{rows[random() % rows.size()].id, rows[random() % rows.size()].id};
            store->eraseLargeFilesIf([&](const LargeFile& row) { return leaving.contains(row.id); });
        } else {
            // Steps 0, 3 and 6 bring 25 rows and steps 1, 4 and 7 bring 500, so small and large
            // merges take turns with removals at steps 2 and 5. That adds 1,575 to the first 4,200
            // and takes away at most 4, which is why more than 5,000 must be left at the end.
            auto arriving = arrivals(step % 3 == 0 ? 25 : 500);
            store->mergeLargeFileArrivals(arriving);
        }
        LargeFilesViewModel fresh;
        fresh.setStore(store.get());
        ASSERT_EQ(shown(model), shown(fresh));
        fresh.setStore(nullptr);
    }
    EXPECT_GT(store->largeFiles().size(), 5'000u);
}

// Rows taken out where they stand (as a cleanup does) and a scan's arrivals
// merged in are followed in the tab's own lists where they stand: after
// each, and after any order, chip, search or tick between them, the tab
// must show what a tab made afresh over the same store shows, and its ticks
// and sets must still find their rows.
TEST_F(LargeFilesViewModelTest, RowsLeavingAndArrivingWhereTheyStandShowWhatAFreshTabShows) {
    QAbstractItemModelTester rowsTester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cardsTester(model.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    static const char* const stems[] = {"Clip", "clip", "Été", "holiday", "Zoë", "alpha", "Beta", "beta b"};
    static const char* const extensions[] = {".mov", ".mp3", ".pdf", ".zip"};
    static const LargeFileCategory categories[] = {LargeFileCategory::video, LargeFileCategory::audio,
                                                   LargeFileCategory::pdf, LargeFileCategory::archive};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        // The running number in the name makes each path unique, even across arrivals. It also
        // picks extension and category in step, and every fifth row is removable so that the
        // iCloud chip has something to show.
        const auto row = [&] {
            const int k = made++;
            // Few sizes, so that equal keys leave the order to the list's.
            return file("Movies/" + std::string(stems[random() % std::size(stems)]) + " " + std::to_string(k) +
                            extensions[k % std::size(extensions)],
                        int64_t{100} * (1 + static_cast<int64_t>(random() % 6)), categories[k % std::size(categories)],
                        k % 5 == 0);
        };
        std::vector<LargeFile> files;
        for (int k = 0; k < 240; ++k) files.push_back(row());
        std::ranges::stable_sort(files, std::greater<>(), &LargeFile::sizeBytes);
        store->largeFileSelection().setIds({});
        store->setLargeFiles(files);
        // Sets over the first rows, some of which leave below.
        std::vector<DuplicateGroup> groups;
        for (int g = 0; g < 20; ++g) {
            DuplicateGroup group;
            group.id = "set" + std::to_string(g);
            group.sizeBytes = 100;
            // The steps of 11 and 7 keep the sets apart: two sets could share a row only if 11
            // times the difference of their numbers were 7 times a difference of at most 3. The
            // largest place is 19 * 11 + 2 * 7 + 7 = 230 at most, within the 240 rows.
            for (int c = 0; c < 2 + g % 3; ++c) group.fileIDs.push_back(files[(g * 11 + c * 7) % files.size()].id);
            groups.push_back(std::move(group));
        }
        store->largeFileDuplicates().finish(DuplicateIndex(groups));
        model.setSearchQuery({});
        model.selectCategory(QStringLiteral("all"));
        for (int step = 0; step < 40; ++step) {
            const auto& listed = store->largeFiles();
            const auto op = random() % 9;
            switch (op) {
            case 0:
            case 1: {  // a few rows cleared away by their ids
                std::set<std::string> gone;
                // The bound is drawn anew on each pass, so between one and four ids are drawn,
                // fewer if one comes up twice. The emptiness test stands before the body, which
                // divides by the size of the list.
                for (int k = 0; k < 1 + static_cast<int>(random() % 4) && !listed.empty(); ++k)
                    gone.insert(listed[random() % listed.size()].id);
                store->eraseLargeFilesWithIDs(gone, true);
                break;
            }
            case 2:
            case 3: {  // a scan's arrivals, merged where they belong
                std::vector<LargeFile> arriving;
                // The arrivals are handed over in the order made, not sorted by size, so placing
                // them is left to the merge. One always comes, and 25 at most.
                for (int k = 0; k < 1 + static_cast<int>(random() % 25); ++k) arriving.push_back(row());
                store->mergeLargeFileArrivals(arriving);
                break;
            }
            case 4:
            case 5:
            case 6:
                changeSetting(op - 4, random);
                break;
            case 7:
                for (int k = 0; k < 3 && !listed.empty(); ++k)
                    model.toggleRow(QString::fromStdString(listed[random() % listed.size()].id));
                break;
            case 8: {  // new sets over the rows listed now, each copy found by its id
                std::vector<int> picks(listed.size());
                for (std::size_t k = 0; k < picks.size(); ++k) picks[k] = static_cast<int>(k);
                std::shuffle(picks.begin(), picks.end(), random);
                std::vector<DuplicateGroup> sets;
                // A set is made only while three unused picks are left. With 8 rows that gives two
                // sets, as the third would need place 8; with 30 rows or more it gives all ten.
                for (std::size_t g = 0; g < 10 && 3 * g + 2 < picks.size(); ++g) {
                    DuplicateGroup set;
                    set.id = "again" + std::to_string(g);
                    set.sizeBytes = 100;
                    for (std::size_t c = 0; c < 3; ++c) set.fileIDs.push_back(listed[picks[3 * g + c]].id);
                    sets.push_back(std::move(set));
                }
                store->largeFileDuplicates().finish(DuplicateIndex(sets));
                break;
            }
            }
            SCOPED_TRACE("step " + std::to_string(step) + ", change " + std::to_string(op));
            ASSERT_NO_FATAL_FAILURE(expectAsFreshTab());
        }
    }
}

// The tab orders the duplicate sets from what it keeps (each row's date,
// the rows in name order) and keeps each order it made; the cards still
// stand as the rules order the sets afresh, under every order, chip and
// search, among sets whose keys tie (equal sizes, dates, names differing
// only in case), and after the list or the sets change.
TEST_F(LargeFilesViewModelTest, TheCardsStandInTheOrderTheRulesGiveTheSets) {
    QAbstractItemModelTester cardsTester(model.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    static const char* const stems[] = {"Clip", "clip", "CLIP", "Été", "ete", "alpha", "Beta", "beta"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        // Six folders and eight stems give at most 48 different paths, and the draws may repeat
        // one. The loop below therefore drops a row whose id is there already, and the list
        // usually ends up shorter than 48.
        const auto row = [&] {
            LargeFile::Fields fields;
            // Names that differ in case or folder only, so that first copies' names tie.
            fields.path = home.path((made % 2 ? "Movies/" : "Music/") + std::to_string(made % 3) + "/" +
                                    stems[random() % std::size(stems)] + ".mov");
            ++made;
            fields.sizeBytes = int64_t{100} * (1 + static_cast<int64_t>(random() % 3));
            fields.lastUsed = Date{} + std::chrono::hours(24 * (19'000 + static_cast<int>(random() % 4)));
            fields.category = made % 2 ? LargeFileCategory::video : LargeFileCategory::audio;
            return LargeFile::make(fields, home.path(""));
        };
        std::vector<LargeFile> files;
        for (int k = 0; k < 48; ++k) {
            auto next = row();
            if (std::ranges::find(files, next.id, &LargeFile::id) == files.end()) files.push_back(std::move(next));
        }
        std::ranges::stable_sort(files, std::greater<>(), &LargeFile::sizeBytes);
        store->setLargeFiles(files);
        const auto newSets = [&] {
            const auto& listed = store->largeFiles();
            std::vector<std::size_t> picks(listed.size());
            for (std::size_t k = 0; k < picks.size(); ++k) picks[k] = k;
            std::shuffle(picks.begin(), picks.end(), random);
            std::vector<DuplicateGroup> sets;
            // A set takes four files at most, so four unused picks must remain before one is begun
            // and picks[at++] stays in range. As the position only moves forward, no file comes
            // into two sets.
            for (std::size_t g = 0, at = 0; g < 10 && at + 4 <= picks.size(); ++g) {
                DuplicateGroup set;
                set.id = "set" + std::to_string(g);
                // Two possible sizes for up to ten sets, so many sets tie and their order rests on
                // the further rules.
                set.sizeBytes = int64_t{10} * (1 + static_cast<int64_t>(random() % 2));
                for (std::size_t c = 0; c < 2 + random() % 3; ++c) set.fileIDs.push_back(listed[picks[at++]].id);
                sets.push_back(std::move(set));
            }
            store->largeFileDuplicates().finish(DuplicateIndex(sets));
        };
        newSets();
        const auto check = [&](const std::string& step) {
            SCOPED_TRACE(step + ", " + std::string(SortOptions::rawValue(model.currentSort())) + ", \"" +
                         model.searchQuery().toStdString() + "\"");
            const auto duplicates = store->largeFileDuplicates().index();
            const auto query = model.searchQuery().toStdString();
            // Takes chip, duplicates-only and order as they now stand, so one check serves the
            // grouped list reached through the chip and the one under duplicates-only.
            TabInputs in{store->largeFiles(),    duplicates,         store->largeFileCategoryFilter(), query,
                         model.duplicatesOnly(), model.currentSort()};
            ASSERT_TRUE(model.showsGroupedList());
            const auto sets = sortedSections(in);
            // Two empty lists would agree without testing anything, so each search and change must
            // leave at least one set.
            ASSERT_FALSE(sets.empty());
            EXPECT_EQ(model.sections(), sets);
            std::vector<std::string> shown;
            std::vector<std::string> ruled;
            for (const auto& card : model.cards()->rows()) shown.push_back(card.groupID);
            for (const auto& set : sets) ruled.push_back(set.groupID);
            // The sections can be right while the card model still holds the old order, so the
            // cards' own ids are compared too.
            EXPECT_EQ(shown, ruled);
            EXPECT_EQ(model.visibleIndices(), visibleIndices(in, sets));
        };
        for (const bool finder : {false, true}) {
            model.setDuplicatesOnly(finder);
            model.selectCategory(QStringLiteral("duplicates"));
            for (const auto* query : {"", "clip", "ete"}) {
                model.setSearchQuery(QString::fromUtf8(query));
                // Each order reached from another, and again once kept.
                for (int pass = 0; pass < 2; ++pass)
                    for (const auto sort : SortOptions::allCases) {
                        model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data()));
                        ASSERT_NO_FATAL_FAILURE(check(pass ? "kept" : "made"));
                    }
            }
            model.setSearchQuery({});
            for (const auto sort : SortOptions::allCases) {
                model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data()));
                // One row leaves while its order is in force, so a set may lose a copy. New sets
                // then come over the same rows, and last the tab leaves the grouped list and
                // returns, when an order kept from before must not reappear.
                std::set<std::string> gone{store->largeFiles()[random() % store->largeFiles().size()].id};
                store->eraseLargeFilesWithIDs(gone, true);
                ASSERT_NO_FATAL_FAILURE(check("a row removed"));
                newSets();
                ASSERT_NO_FATAL_FAILURE(check("new sets"));
                model.selectCategory(QStringLiteral("all"));
                model.selectCategory(QStringLiteral("duplicates"));
                ASSERT_NO_FATAL_FAILURE(check("back to the chip"));
            }
            // Puts the switch back so that the next seed starts with it off.
            model.setDuplicatesOnly(false);
        }
    }
}

TEST_F(LargeFilesViewModelTest, SearchesFindTheRowsLeftAfterMostOfALongListLeaves) {
    // Long folder names, so that the texts of the rows that leave outweigh
    // those that stay and the tab keeps the latter anew.
    const std::string folder = "Archive/" + std::string(300, 'x');
    std::vector<LargeFile> rows;
    for (int k = 0; k < 12'000; ++k)
        rows.push_back(file(folder + "/" + (k % 3 ? "clip" : "song") + std::to_string(k) + ".mov", 50'000 - k));
    store->setLargeFiles(rows);
    model.setSearchQuery(QStringLiteral("song"));
    // Sizes run down from 50,000, so this takes the rows numbered 0 to 9,999; number 10,000 has
    // exactly 40,000 bytes and stays. 2,000 of the 12,000 rows are left, and they leave while the
    // search for "song" is in force.
    store->eraseLargeFilesIf([](const LargeFile& row) { return row.sizeBytes > 40'000; });
    const auto searched = [](LargeFilesViewModel& tab, const QString& query) {
        tab.setSearchQuery(query);
        std::vector<std::string> ids;
        for (const auto& row : tab.rows()->rows()) ids.emplace_back(row.key());
        return ids;
    };
    for (const auto& query : {QStringLiteral("song"), QStringLiteral("clip1"), QStringLiteral("song113")}) {
        SCOPED_TRACE(query.toStdString());
        LargeFilesViewModel fresh;
        fresh.setStore(store.get());
        const auto found = searched(model, query);
        EXPECT_EQ(found, searched(fresh, query));
        // Both tabs finding nothing would also count as equal, so each query has to find at least
        // one row.
        EXPECT_FALSE(found.empty());
        fresh.setStore(nullptr);
    }
    // Left: 10,000 to 11,999; of 11,300 to 11,399 every third is a song.
    EXPECT_EQ(searched(model, QStringLiteral("song113")).size(), 33u);
}

}  // namespace
}  // namespace vantorel::LargeFiles
