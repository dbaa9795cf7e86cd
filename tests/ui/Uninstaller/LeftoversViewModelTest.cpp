/*
 * Drives the Leftovers list as a window would, but without one: a test changes the store or calls
 * the model, then compares rows, ticks, the select-all state and the header's figures. The store
 * holds the selection. A click goes through the model into the store, and the rows then follow the
 * store's change, so a change made from either side must end in the same picture. Header rows
 * share the row numbers with leftovers, which is why most tests look a row up by id just before
 * using it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <limits>
#include <memory>

#include "Platform/UserDefaults.h"
#include "Utilities/FinderReveal.h"
#include "Services/Store/StoreFixture.h"
#include "Views/PageHeaders/PageSubtitles.h"
#include "Views/Uninstaller/LeftoversViewModel.h"

namespace vantorel::Uninstaller {
namespace {

using vantorel::testing::StoreTest;

// The Leftovers section over a store of a temporary home: its rows under
// the item-model tester, its ticks, its select-all box and the subtitle.
class LeftoversViewModelTest : public StoreTest {
protected:
    // The model gets its store before the tester is attached. From then on the tester watches the
    // row signals, and in Fatal mode an inconsistent insert, removal or reset ends the run at the
    // point where it happens.
    void SetUp() override {
        store = makeStore();
        model.setStore(store.get());
        tester = std::make_unique<QAbstractItemModelTester>(model.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Paths lie under the temporary home and differ from run to run, so tests compare with id()
    // and not with fixed text.
    UninstallItem orphan(const std::string& name, int64_t bytes, MatchReason reason = MatchReason::bundleID) const {
        UninstallItem item;
        item.path = home.path("Library/Application Support/" + name);
        item.sizeBytes = bytes;
        item.matchReason = reason;
        item.safetyInfo.headline = name;
        item.category = UninstallCategory::applicationSupport;
        return item;
    }

    // Gives the ids in display order, headers included: "section:<reason>" for a header,
    // "saved:<id>" for a saved row and the plain id for a current one.
    std::vector<std::string> rowIDs() {
        std::vector<std::string> ids;
        for (const auto& row : model.rows()->rows()) ids.push_back(row.id);
        return ids;
    }

    // Looks up the plain id and so finds current rows. A saved row needs the "saved:" prefix
    // added. The number holds only until the order or the list changes.
    int rowOf(const UninstallItem& item) { return model.rows()->rowOf(item.id()); }

    // Members are destroyed in reverse order: the tester first, then the model, then the store.
    // Moving the store below the model would leave the model pointing at a store that is already
    // gone.
    std::unique_ptr<KestroStore> store;
    LeftoversViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(LeftoversViewModelTest, ASavedLeftoverIsAnUntickableRowUntilAFreshScanPublishesItsPath) {
    const auto notes = orphan("com.gone.notes", 5'000'000);
    LastScanRows saved;
    saved.orphanLeftovers = {notes};
    store->setLastScanRows(saved);

    // The prefix keeps the saved row's id apart from that of a current row with the same path.
    ASSERT_EQ(rowIDs(), (std::vector<std::string>{"section:bundleID", "saved:" + notes.id()}));
    const auto& savedRow = model.rows()->rows()[1];
    EXPECT_TRUE(savedRow.isFromLastScan);
    EXPECT_EQ(savedRow.help, QStringLiteral("From the last scan. Brisklet is checking it again."));
    EXPECT_EQ(savedRow.location, QStringLiteral("Application Support"));
    EXPECT_FALSE(model.canSelectAll());
    // The state is a number here: 0 for none, 1 for some and 2 for all of the current leftovers.
    EXPECT_EQ(model.selectAllState(), 0);
    // Neither a click on the saved row nor one on the select-all box may put its id into the
    // store's selection.
    model.toggleRow(1);
    EXPECT_TRUE(store->orphanSelectedIDs().empty());
    model.toggleSelectAll();
    EXPECT_TRUE(store->orphanSelectedIDs().empty());

    // Publishing the same path swaps the saved row for a current one: there are still two rows,
    // the id loses its prefix, and the help turns from the scan note into the path with the home
    // folder written as "~".
    store->setOrphanLeftovers({notes});
    ASSERT_EQ(rowIDs(), (std::vector<std::string>{"section:bundleID", notes.id()}));
    const auto& liveRow = model.rows()->rows()[1];
    EXPECT_FALSE(liveRow.isFromLastScan);
    EXPECT_EQ(liveRow.help, QStringLiteral("~/Library/Application Support/com.gone.notes"));
    model.toggleRow(1);
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{notes.id()}));
    // A header row is no leftover.
    model.toggleRow(0);
    EXPECT_EQ(store->orphanSelectedIDs().size(), 1U);
}

TEST_F(LeftoversViewModelTest, ATickChangesItsOwnRowOnlyAndNeverResets) {
    const auto a = orphan("com.gone.a", 300);
    const auto b = orphan("com.gone.b", 200);
    const auto c = orphan("com.gone.c", 100, MatchReason::appName);
    store->setOrphanLeftovers({a, b, c});
    // The spies start after the list is filled, so the signals of filling it are not counted.
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);

    model.toggleRow(rowOf(b));
    ASSERT_EQ(changed.count(), 1);
    // Arguments 0 and 1 are the first and last changed index. Both naming the row of b means that
    // the repaint covers that row alone.
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), rowOf(b));
    EXPECT_EQ(changed.front().at(1).toModelIndex().row(), rowOf(b));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.rows()->rows()[static_cast<std::size_t>(rowOf(b))].isSelected);
}

TEST_F(LeftoversViewModelTest, TicksFollowTheSelectionThroughOrderChangesAndChangesFromElsewhere) {
    const auto a = orphan("com.gone.a", 300);
    const auto b = orphan("com.gone.b", 200);
    const auto c = orphan("com.gone.c", 100, MatchReason::appName);
    store->setOrphanLeftovers({a, b, c});
    // Collects the ticks from the rows and not from the store, so that comparing the two below
    // proves something.
    const auto ticked = [&] {
        std::set<std::string> ids;
        for (const auto& row : model.rows()->rows())
            if (row.isSelected) ids.insert(row.id);
        return ids;
    };
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    // The cases run in order on one model, each starting from the state the one before left
    // behind, so they cannot be reordered or removed singly. A changedRows of -1 skips the count
    // where the list or its order changes. The lambdas look up the row when they run, under the
    // order then in force.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::set<std::string> ticked;
        int changedRows;
        int selectAll;
    };
    // The expected counts are the rows whose tick really flips. Going from {a, c} to {b} flips
    // three rows, and going from {b} to all three flips two, since b is ticked already.
    const std::vector<Case> cases{
        {"a click", [&] { model.toggleRow(rowOf(a)); }, {a.id()}, 1, 1},
        {"another order keeps the tick on its leftover",
         [&] { model.selectSort(QStringLiteral("sizeAsc")); },
         {a.id()},
         -1,
         1},
        {"a click after the order changed", [&] { model.toggleRow(rowOf(c)); }, {a.id(), c.id()}, 1, 1},
        {"the store's selection replaced", [&] { store->setOrphanSelectedIDs({b.id()}); }, {b.id()}, 3, 1},
        {"the store ticks every one",
         [&] {
             store->setAllOrphansSelected(true, {a.id(), b.id(), c.id()});
         },
         {a.id(), b.id(), c.id()},
         2,
         2},
        {"a click unticks", [&] { model.toggleRow(rowOf(b)); }, {a.id(), c.id()}, 1, 1},
        {"a fresh list keeps what is still selected",
         [&] {
             // The new list drops b and brings in d. The ticks on a and c stay while d starts
             // without one, so the box shows mixed.
             store->setOrphanLeftovers({a, orphan("com.gone.d", 50), c});
         },
         {a.id(), c.id()},
         -1,
         1},
        {"a click on the new one",
         [&] { model.toggleRow(model.rows()->rowOf(orphan("com.gone.d", 50).id())); },
         {a.id(), c.id(), orphan("com.gone.d", 50).id()},
         1,
         2},
    };
    for (const auto& test : cases) {
        // Cleared before each step, so the count belongs to that step alone.
        changed.clear();
        test.change();
        EXPECT_EQ(ticked(), test.ticked) << test.name;
        EXPECT_EQ(ticked(), store->orphanSelectedIDs()) << test.name;
        if (test.changedRows >= 0) EXPECT_EQ(changed.count(), test.changedRows) << test.name;
        EXPECT_EQ(model.selectAllState(), test.selectAll) << test.name;
    }
}

TEST_F(LeftoversViewModelTest, SelectAllTicksFromNoneOrMixedAndClearsFromAll) {
    const auto a = orphan("com.gone.a", 300);
    const auto b = orphan("com.gone.b", 200);
    // A saved row is listed throughout, yet the box reaches 2 with a and b ticked, and select-all
    // yields just those two ids.
    const auto kept = orphan("com.gone.saved", 50);
    store->setOrphanLeftovers({a, b});
    LastScanRows saved;
    saved.orphanLeftovers = {kept};
    store->setLastScanRows(saved);
    const std::set<std::string> both{a.id(), b.id()};

    model.toggleRow(rowOf(a));
    EXPECT_EQ(model.selectAllState(), 1);
    model.toggleRow(rowOf(b));
    EXPECT_EQ(model.selectAllState(), 2);
    model.toggleSelectAll();
    EXPECT_TRUE(store->orphanSelectedIDs().empty());
    EXPECT_EQ(model.selectAllState(), 0);
    model.toggleSelectAll();
    EXPECT_EQ(store->orphanSelectedIDs(), both);
    // Unticking a leaves b alone, a mixed state. The next click on the box ticks a again and does
    // not clear b.
    model.toggleRow(rowOf(a));
    model.toggleSelectAll();
    EXPECT_EQ(store->orphanSelectedIDs(), both);
}

TEST_F(LeftoversViewModelTest, TheStoredSortOrdersTheRowsAndAnUnknownOneReadsAsLargestFirst) {
    store->setOrphanLeftovers({orphan("small", 10), orphan("Big", 900), orphan("alpha", 500)});
    defaults->set(leftoversSortKey, std::string("bySomethingElse"));
    // Neither the text in the defaults nor the one chosen here names an order, and sort() must
    // then read as sizeDesc.
    model.selectSort(QStringLiteral("notAnOrder"));
    store->setOrphanSelectedIDs({});
    EXPECT_EQ(model.sort(), QStringLiteral("sizeDesc"));
    std::vector<QString> titles;
    for (const auto& row : model.rows()->rows()) titles.push_back(row.title);
    // The first title is the section header. All three leftovers share a reason, so they follow in
    // one run by size: 900, 500, 10.
    EXPECT_EQ(titles, (std::vector<QString>{"Matched by bundle identifier", "Big", "alpha", "small"}));

    model.selectSort(QStringLiteral("nameAZ"));
    // Choosing a known order also writes its name to the defaults, replacing the unknown text put
    // there above.
    EXPECT_EQ(defaults->object(leftoversSortKey)->get<std::string>(), "nameAZ");
    titles.clear();
    for (const auto& row : model.rows()->rows()) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Matched by bundle identifier", "alpha", "Big", "small"}));
}

TEST_F(LeftoversViewModelTest, NothingListedShowsThePlaceholderOnlyWhileTheScanIsPending) {
    EXPECT_EQ(model.contentState(), LeftoversViewModel::ContentState::Empty);
    // The placeholder needs both an empty list and a running scan. Once a leftover is published
    // the list wins, even though the scan is still marked as running.
    store->setIsScanningOrphans(true);
    EXPECT_EQ(model.contentState(), LeftoversViewModel::ContentState::Skeleton);
    store->setOrphanLeftovers({orphan("com.gone.a", 1)});
    EXPECT_EQ(model.contentState(), LeftoversViewModel::ContentState::List);
    store->setIsScanningOrphans(false);
    store->setOrphanLeftovers({});
    EXPECT_EQ(model.contentState(), LeftoversViewModel::ContentState::Empty);
}

class LeftoversRecordingDesktop final : public FinderReveal::Desktop {
public:
    // Records the path in place of opening a file manager, so a test can compare which folders
    // were asked for and in what order.
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url.string()); }
    void setClipboardText(const std::string&) override {}
    std::vector<std::string> revealed;
};

TEST_F(LeftoversViewModelTest, ARowsMenuRevealsItsOwnFolderAndAHeaderHasNone) {
    auto desktop = std::make_shared<LeftoversRecordingDesktop>();
    // The desktop is reached through static functions and so is shared by the whole process. The
    // earlier one is kept here and put back at the end, or later tests would go on using the
    // recorder.
    const auto previous = FinderReveal::desktop();
    FinderReveal::setDesktop(desktop);
    const auto a = orphan("com.gone.a", 300);
    LastScanRows saved;
    saved.orphanLeftovers = {orphan("com.gone.saved", 10)};
    store->setLastScanRows(saved);
    store->setOrphanLeftovers({a});
    EXPECT_TRUE(model.menuEntries(0).isEmpty());
    const auto entries = model.menuEntries(rowOf(a));
    ASSERT_FALSE(entries.isEmpty());
    // An entry is triggered by the path it carries, so the test hands back the path of the first
    // entry, as a menu would.
    model.triggerMenuEntry(rowOf(a), entries.front().toMap().value("path").toString());
    // Saved rows keep their menu too.
    const int savedRow = model.rows()->rowOf("saved:" + saved.orphanLeftovers.front().id());
    // The row is found under its prefixed id, but what gets revealed is the plain path, without
    // "saved:".
    model.triggerMenuEntry(savedRow, model.menuEntries(savedRow).front().toMap().value("path").toString());
    EXPECT_EQ(desktop->revealed, (std::vector<std::string>{a.id(), saved.orphanLeftovers.front().id()}));
    FinderReveal::setDesktop(previous);
}

TEST_F(LeftoversViewModelTest, TheSubtitleCountsCurrentLeftoversAndThenTheTickedOnes) {
    store->setUninstallSection(UninstallSection::leftovers);
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), std::nullopt);
    // Saved leftovers alone give no figures.
    LastScanRows saved;
    saved.orphanLeftovers = {orphan("com.gone.saved", 1)};
    store->setLastScanRows(saved);
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), std::nullopt);

    const auto a = orphan("a", 100'000'000);
    const auto b = orphan("b", 200'000'000);
    store->setOrphanLeftovers({a, b, orphan("c", 300'000'000), orphan("d", 300'000'000), orphan("e", 300'000'000)});
    // 100 + 200 + 3 × 300 MB makes 1200 MB, shown as 1.2 GB: the units step by 1000.
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), "5 items · 1.2 GB");
    store->setOrphanSelectedIDs({a.id(), b.id()});
    // The item count still covers the whole list, while the size now covers the two ticked ones:
    // 100 + 200 MB.
    EXPECT_EQ(PageHeaders::uninstallerPageSubtitle(*store), "5 items · 2 selected · 300 MB");
}

// The header's figures are kept as the selection changes, not worked out
// from the list on each read: after every kind of change they must equal
// the figures of the ticked rows, read while the change is announced too.
TEST_F(LeftoversViewModelTest, TheSelectedCountAndSizeFollowEveryChangeOfTheSelectionAndTheList) {
    const auto a = orphan("com.gone.a", 300);
    const auto b = orphan("com.gone.b", 200);
    const auto c = orphan("com.gone.c", 100, MatchReason::appName);
    // Just 10 bytes below the largest 64-bit value, so that adding b's 200 bytes would overflow.
    const auto huge = orphan("com.gone.huge", std::numeric_limits<int64_t>::max() - 10);
    store->setOrphanLeftovers({a, b, c});
    std::vector<std::pair<int, qint64>> announced;
    // Reads the figures inside the signal's handler. The store has to update them before it
    // announces the change, since a header that listens reads them at that very moment.
    QObject::connect(store.get(), &KestroStore::orphanSelectedIDsChanged, store.get(),
                     [&] { announced.emplace_back(store->selectedOrphanCount(), store->selectedOrphanBytes()); });
    // The steps build on each other: the expected count and bytes are those after all steps so
    // far, not of one step alone.
    const struct {
        const char* name;
        std::function<void()> change;
        int count;
        qint64 bytes;
    } cases[] = {
        {"a click ticks", [&] { model.toggleRow(rowOf(a)); }, 1, 300},
        {"another click ticks", [&] { model.toggleRow(rowOf(c)); }, 2, 400},
        {"the store's toggle unticks", [&] { store->toggleOrphanSelected(a.id()); }, 1, 100},
        {"an unlisted leftover cannot be ticked", [&] { store->toggleOrphanSelected("/nowhere"); }, 1, 100},
        {"select all", [&] { model.toggleSelectAll(); }, 3, 600},
        {"a click unticks after select all", [&] { model.toggleRow(rowOf(b)); }, 2, 400},
        {"the selection replaced, with an unlisted identity",
         [&] {
             // "/nowhere" belongs to no listed leftover, so b alone counts: one item, 200 bytes.
             store->setOrphanSelectedIDs({b.id(), "/nowhere"});
         },
         1, 200},
        {"a fresh list without the ticked one",
         [&] {
             // Nothing is unticked here. The figures drop to zero because b has left the list, so
             // they must be brought up to date when the list changes too.
             store->setOrphanLeftovers({a, c});
         },
         0, 0},
        {"a fresh list with it again",
         [&] {
             // b is counted again without a new click: its tick outlasts the time it was away from
             // the list.
             store->setOrphanLeftovers({a, b, c});
         },
         1, 200},
        {"a sum past the largest figure stays at it",
         [&] {
             // 200 plus the huge size passes the limit, so the figure stays at the maximum.
             // Unticking must then give 200. Subtracting from the capped figure would give 10, so
             // the cap cannot be what the running sum is kept in.
             store->setOrphanLeftovers({a, b, c, huge});
             model.toggleRow(rowOf(huge));
         },
         2, std::numeric_limits<qint64>::max()},
        {"and unticking gives back the exact figure", [&] { model.toggleRow(rowOf(huge)); }, 1, 200},
    };
    for (const auto& test : cases) {
        announced.clear();
        test.change();
        EXPECT_EQ(store->selectedOrphanCount(), test.count) << test.name;
        EXPECT_EQ(store->selectedOrphanBytes(), test.bytes) << test.name;
        // A step may announce nothing, and then there is nothing to compare. With several
        // announcements the last one has to carry the final figures.
        if (!announced.empty()) {
            EXPECT_EQ(announced.back().first, test.count) << test.name << ": while announced";
            EXPECT_EQ(announced.back().second, test.bytes) << test.name << ": while announced";
        }
        // Counts the ticked rows as a second source, independent of the figures the store keeps.
        int ticked = 0;
        for (const auto& row : model.rows()->rows()) ticked += row.isSelected ? 1 : 0;
        EXPECT_EQ(ticked, test.count) << test.name;
    }
}

}  // namespace
}  // namespace vantorel::Uninstaller
