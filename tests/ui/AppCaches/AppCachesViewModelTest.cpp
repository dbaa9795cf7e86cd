/*
 * Drives AppCachesViewModel over a store in a temporary home, with no window. The tests change the
 * store, the stored preferences or the helper's status and read back the rows, titles and states
 * the model derives; actions on the model are checked in the store's selection and items.
 * Preferences are written before the store change or model action that should take them up. A
 * model tester listens to the row model during all of this, so row signals that contradict the
 * data end the run even where a test looks only at names.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <memory>

#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/StoreFixture.h"
#include "Views/AppCaches/AppCachesViewModel.h"

namespace vantorel::AppCaches {
namespace {

using vantorel::testing::StoreTest;

// A helper manager whose status the test sets.
class SettableHelperManager final : public PrivilegedHelperManager {
public:
    HelperServiceStatus status() override { return current; }
    // Registering changes nothing here; the status moves only when a test assigns current.
    HelperServiceStatus registerDaemon() override { return current; }
    void unregisterDaemon() override {}
    void openApprovalSettings() override {}
    // Starts as not registered, the state in which installer leftovers ask for secure removal.
    HelperServiceStatus current = HelperServiceStatus::notRegistered;
};

// Records what the rows' reveal and copy actions hand to the desktop.
class RecordingDesktop final : public FinderReveal::Desktop {
public:
    // Nothing is opened: the path is just kept for the test to read.
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url); }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::vector<std::filesystem::path> revealed;
    std::string clipboard;
};

class AppCachesViewModelTest : public StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        helper = std::make_shared<SettableHelperManager>();
        preferences = std::make_unique<PrivilegedHelperPreferenceStore>(helper);
        // The model gets plain pointers to the preferences and the store; the fixture keeps owning
        // both.
        model.setHelperPreferences(preferences.get());
        model.setStore(store.get());
        // Fatal mode aborts at the first inconsistency, such as a row count that does not fit the
        // announced insert or remove. The tester watches this one object, so it covers later
        // changes as long as rows() keeps returning it.
        tester = std::make_unique<QAbstractItemModelTester>(model.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // folderName changes the location's label but not its path. The secure removal test uses it to
    // pose as an installer's folder.
    CacheItem item(const std::string& name, SafetyLevel level, int64_t bytes,
                   const std::string& folderName = {}) const {
        const auto path = home.path("Library/Caches/" + name);
        return CacheItem(name, CacheLocation{path, bytes, Date{}, folderName.empty() ? name : folderName}, name, false,
                         SafetyInfo{level, "", "", "", {}});
    }

    // Reads the rows in the order shown, live ones and those from the last scan alike.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& row : model.rows()->rows()) names.push_back(row.item.appName);
        return names;
    }

    // Members are destroyed in reverse order: the tester goes before the model it watches, and the
    // model before the preferences and the store it points to. Keep that in mind when moving these
    // lines.
    std::unique_ptr<KestroStore> store;
    std::shared_ptr<SettableHelperManager> helper;
    std::unique_ptr<PrivilegedHelperPreferenceStore> preferences;
    AppCachesViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(AppCachesViewModelTest, TheListFollowsEveryKindOfChangeWithCorrectModelSignals) {
    // The default filter is "safe", which would leave the medium C out of the expected lists.
    defaults->set("filter.appCaches", "all");
    auto a = item("A", SafetyLevel::safe, 300), b = item("B", SafetyLevel::safe, 200),
         c = item("C", SafetyLevel::medium, 100), d = item("D", SafetyLevel::safe, 50);
    struct Step {
        const char* what;
        std::vector<CacheItem> items;
        std::vector<std::string> expected;
    };
    // Each step starts from the rows the step before it left, so the order of the table matters.
    // In the move step D grows from 50 to 900 and passes A with 300; in the next one D keeps its
    // id and size and changes only its level, so the order holds. The replacing step passes C
    // first, but B with 200 still sorts ahead of C with 100.
    const Step steps[] = {
        {"first rows", {a, b}, {"A", "B"}},
        {"insert in the middle and at the end", {a, b, c, d}, {"A", "B", "C", "D"}},
        {"remove two", {a, d}, {"A", "D"}},
        {"move by a new size", {a, d.withLocations({{d.path(), 900, Date{}, "D"}})}, {"D", "A"}},
        {"change one row", {a, item("D", SafetyLevel::medium, 900)}, {"D", "A"}},
        {"replace the whole list", {c, b}, {"B", "C"}},
        {"empty", {}, {}},
    };
    for (const auto& step : steps) {
        store->setCacheItems(step.items);
        EXPECT_EQ(listedNames(), step.expected) << step.what;
    }
}

TEST_F(AppCachesViewModelTest, TickingOneBoxChangesExactlyThatRow) {
    defaults->set("filter.appCaches", "all");
    store->setCacheItems({item("A", SafetyLevel::safe, 3), item("B", SafetyLevel::safe, 2)});
    // The spies are made after the rows are in, so they count signals from the toggle alone.
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);

    model.toggleRow(1);

    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index. Row 1 is B, as size 2 sorts below
    // size 3.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    // A reset would also show the right tick, but it would make a view rebuild its whole list.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.rows()->data(model.rows()->index(1), AppCachesListModel::IsSelectedRole).toBool());
    EXPECT_TRUE(store->scanSelection().cacheIDs().contains(store->cacheItems()[1].id()));
}

TEST_F(AppCachesViewModelTest, SelectAllTakesSafeRowsFirstThenOffersCheckFirstOnes) {
    defaults->set("filter.appCaches", "all");
    store->setCacheItems({item("A", SafetyLevel::safe, 10'000'000), item("B", SafetyLevel::safe, 5'000'000),
                          item("C", SafetyLevel::medium, 20'000'000)});
    // The numbers are those of Qt::CheckState: 0 unchecked, 1 partially checked, 2 checked.
    EXPECT_EQ(model.selectAllState(), 0);
    EXPECT_EQ(model.selectAllTitle(), "Select All Safe");
    EXPECT_TRUE(model.checkFirstLinkTitle().isEmpty());

    // Takes A and B but not the medium C, so the box is only partially checked. The link then
    // offers C, whose 20,000,000 bytes read as 20 MB.
    model.toggleSelectAll();
    EXPECT_EQ(store->scanSelection().cacheIDs().size(), 2u);
    EXPECT_EQ(model.selectAllState(), 1);
    EXPECT_EQ(model.selectAllTitle(), "Select All Safe");
    EXPECT_EQ(model.checkFirstLinkTitle(), "Also select 1 Check First items (20 MB)");

    model.selectCheckFirstItems();
    EXPECT_EQ(store->scanSelection().cacheIDs().size(), 3u);
    EXPECT_EQ(model.selectAllState(), 2);
    EXPECT_EQ(model.selectAllTitle(), "Select All");
    EXPECT_TRUE(model.checkFirstLinkTitle().isEmpty());

    // With everything ticked the same call clears the selection, including C, which the box itself
    // did not add.
    model.toggleSelectAll();
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());
}

TEST_F(AppCachesViewModelTest, OnlyCheckFirstRowsDisableTheBoxAndOfferThemByTheLink) {
    defaults->set("filter.appCaches", "all");
    store->setCacheItems({item("A", SafetyLevel::medium, 1'000'000), item("B", SafetyLevel::medium, 2'000'000)});
    // With no safe row the box has nothing to take. The link is then the way to select in bulk,
    // and it drops the word "Also" because nothing is selected yet; 1 MB and 2 MB add up to 3 MB.
    EXPECT_FALSE(model.selectAllEnabled());
    EXPECT_EQ(model.selectAllTitle(), "Select All Safe");
    EXPECT_EQ(model.checkFirstLinkTitle(), "Select 2 Check First items (3 MB)");
}

TEST_F(AppCachesViewModelTest, LastScanRowsAreListedButNeverSelected) {
    defaults->set("filter.appCaches", "all");
    LastScanRows saved;
    saved.cacheItems = {item("Saved", SafetyLevel::safe, 10)};
    store->setLastScanRows(saved);
    store->setCacheItems({item("Live", SafetyLevel::safe, 5)});
    // Saved has size 10 and Live has 5, so row 0 below is the saved one. The test stops here if
    // that does not hold.
    ASSERT_EQ(listedNames(), (std::vector<std::string>{"Saved", "Live"}));

    // Ticking a saved row has no effect, and selecting all passes over it although its level is
    // safe. Just Live ends up in the selection.
    model.toggleRow(0);
    model.toggleSelectAll();

    EXPECT_EQ(store->scanSelection().cacheIDs(), (std::set<std::string>{store->cacheItems()[0].id()}));
    EXPECT_TRUE(model.rows()->data(model.rows()->index(0), AppCachesListModel::IsFromLastScanRole).toBool());
    EXPECT_FALSE(model.rows()->data(model.rows()->index(0), AppCachesListModel::IsSelectedRole).toBool());
}

TEST_F(AppCachesViewModelTest, ARescanKeepsTheRowsItHasNotFoundAgainUntilItCompletes) {
    defaults->set("filter.appCaches", "all");
    const auto a = item("A", SafetyLevel::safe, 300), b = item("B", SafetyLevel::safe, 200),
               c = item("C", SafetyLevel::medium, 100);
    store->setCacheItems({a, b, c});
    store->setScanPhase(KestroStore::ScanPhase::completed);
    // Made after the first fill, so they count what the rescan does to rows already listed.
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    const auto fromLastScan = [&] {
        std::vector<bool> flags;
        for (const auto& row : model.rows()->rows()) flags.push_back(row.entry.isFromLastScan);
        return flags;
    };

    // The store's rescan: the phase first, then its findings emptied, then
    // found again one by one.
    model.setIsLoading(true);
    // The phase has to change before the items are emptied. That is how the model can tell a
    // rescan, whose rows it holds, from a list that was simply cleared, as at the end of this
    // test.
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    store->setCacheItems({});
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B", "C"})) << "nothing goes blank";
    EXPECT_EQ(fromLastScan(), (std::vector<bool>{true, true, true})) << "drawn as recorded rows";
    EXPECT_EQ(model.contentState(), AppCachesViewModel::ContentState::List);
    // Held rows still count in the chips, so the numbers do not drop to zero during a rescan.
    EXPECT_EQ(model.allCount(), 3);
    model.toggleRow(0);
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty()) << "a held row is not for cleaning";

    // B comes back with the same id and size, so it takes over its held row in place and loses the
    // flag, while A and C stay held.
    store->setCacheItems({b});
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B", "C"})) << "the live row replaces its own";
    EXPECT_EQ(fromLastScan(), (std::vector<bool>{true, false, true}));
    store->setCacheItems({b, c});
    EXPECT_EQ(fromLastScan(), (std::vector<bool>{true, false, false}));
    // Had a held row been removed and inserted again as a live one, the names would look the same;
    // the spy is what tells the two apart.
    EXPECT_EQ(removed.count(), 0) << "every row stayed where it was";
    EXPECT_EQ(reset.count(), 0);

    // What the completed scan did not find again is gone.
    store->setScanPhase(KestroStore::ScanPhase::completed);
    model.setIsLoading(false);
    // A was not found again, so it leaves when the phase becomes completed.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(fromLastScan(), (std::vector<bool>{false, false}));
    EXPECT_EQ(model.allCount(), 2);
    // Row 0 is now the live B and can be ticked. The selection holds B alone, which also shows
    // that the earlier click on the held row left nothing behind.
    model.toggleRow(0);
    EXPECT_EQ(store->scanSelection().cacheIDs(), (std::set<std::string>{b.id()}));

    // A scan that does not empty the caches holds nothing back.
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    // The list goes straight from B and C to C, without being empty in between, so B is not held.
    store->setCacheItems({c});
    store->setScanPhase(KestroStore::ScanPhase::completed);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"C"}));
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    store->setScanPhase(KestroStore::ScanPhase::idle);
    // The phase is idle by now, so emptying the list clears it at once instead of holding C.
    store->setCacheItems({});
    EXPECT_EQ(model.contentState(), AppCachesViewModel::ContentState::Empty) << "emptied outside a scan";
}

TEST_F(AppCachesViewModelTest, ARowHeldThroughARescanLeavesOnceACleanupMovedItsFolder) {
    defaults->set("filter.appCaches", "all");
    const auto chrome = item("Google Chrome", SafetyLevel::safe, 300), slack = item("Slack", SafetyLevel::safe, 200);
    // The folders have to exist on disk, because whether a held row stays after a cleanup depends
    // on its folder still being there.
    home.makeFolder("Library/Caches/Google Chrome");
    home.makeFolder("Library/Caches/Slack");
    store->setCacheItems({chrome, slack});
    store->setScanPhase(KestroStore::ScanPhase::completed);
    // Scanning first, then emptied: from here both rows are held ones.
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    store->setCacheItems({});
    ASSERT_EQ(listedNames(), (std::vector<std::string>{"Google Chrome", "Slack"}));

    // Another page cleans Chrome while the rescan runs.
    store->setIsDeleting(true);
    // Deletes the folder directly and leaves the store's items alone, so the disk is the one place
    // that tells Chrome is gone.
    std::filesystem::remove_all(home.path("Library/Caches/Google Chrome"));
    // The end of the deletion is the moment checked. Chrome's row leaves while the scan is still
    // running, and Slack stays because its folder remains.
    store->setIsDeleting(false);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Slack"}));
}

TEST_F(AppCachesViewModelTest, StoredFilterTextsAndVisits) {
    store->setCacheItems({item("A", SafetyLevel::safe, 1), item("B", SafetyLevel::medium, 2)});
    EXPECT_EQ(model.filter(), "safe");  // nothing stored
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));

    defaults->set("filter.appCaches", "Safe");
    // Sets the same items again so that the model takes up the changed preference. "Safe" does not
    // match "safe" in letter case, so it reads as "all".
    store->setCacheItems(store->cacheItems());
    EXPECT_EQ(model.filter(), "all");
    EXPECT_EQ(defaults->stringValue("filter.appCaches"), "Safe");  // kept until a chip is picked

    defaults->set("filter.appCaches", "all");
    // A visit shows the safe filter although "all" is stored.
    store->setSafetyFilterVisitTab(KestroStore::Tab::appCaches);
    EXPECT_EQ(model.filter(), "safe");
    EXPECT_EQ(model.safeCount(), 1);

    // Picking a chip stores the choice and ends the visit.
    model.selectFilter("safe");
    EXPECT_EQ(defaults->stringValue("filter.appCaches"), "safe");
    EXPECT_FALSE(store->safetyFilterVisitTab().has_value());

    // "bySize" is no known order, so the list falls back to sizeDesc, which puts B with size 2
    // before A with size 1.
    defaults->set("sort.appCaches", "bySize");
    model.selectFilter("all");
    EXPECT_EQ(model.sort(), "sizeDesc");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(AppCachesViewModelTest, WhatFillsTheListAreaWhenNothingIsListed) {
    using State = AppCachesViewModel::ContentState;
    // The states are walked through in order: loading without rows, no scan yet, a finished scan,
    // and rows that the filter leaves out. The same empty list thus gets a different text
    // depending on the scan phase.
    model.setIsLoading(true);
    EXPECT_EQ(model.contentState(), State::Scanning);
    model.setIsLoading(false);
    EXPECT_EQ(model.contentState(), State::Empty);
    EXPECT_EQ(model.emptyTitle(), "No Caches Found");
    EXPECT_EQ(model.emptyMessage(), "Run a scan to inspect recoverable application caches.");
    store->setScanPhase(KestroStore::ScanPhase::completed);
    EXPECT_EQ(model.emptyTitle(), "Your Mac is looking clean.");
    EXPECT_EQ(model.emptyMessage(), "Check back later.");

    store->setCacheItems({item("B", SafetyLevel::medium, 2)});  // under the default safe filter
    EXPECT_EQ(model.contentState(), State::EmptyFilter);
    EXPECT_EQ(model.emptyTitle(), "Nothing here.");
    EXPECT_EQ(model.emptyMessage(), "No items match this filter.");
    // Loading wins over the empty filter page when no row is listed, even though the store holds
    // one.
    model.setIsLoading(true);
    EXPECT_EQ(model.contentState(), State::Scanning);
}

TEST_F(AppCachesViewModelTest, CleaningOverlayOnlyForDeletionsWithoutTheirOwnProgress) {
    store->setCacheItems({item("A", SafetyLevel::safe, 1)});
    EXPECT_FALSE(model.showsCleaningOverlay());
    store->setIsDeleting(true);
    EXPECT_TRUE(model.showsCleaningOverlay());
    // The deletion is still running; what removes the overlay is the session, which shows progress
    // of its own.
    store->setManualDeletionSession(std::make_shared<DeletionSession>(1, 1, Date{}));
    EXPECT_FALSE(model.showsCleaningOverlay());
}

TEST_F(AppCachesViewModelTest, InstallerLeftoversNeedSecureRemovalUntilTheHelperIsOn) {
    defaults->set("filter.appCaches", "all");
    // The folder name given last is what marks this row as an installer's leftover; its path ends
    // in "Installer".
    store->setCacheItems({item("Installer", SafetyLevel::medium, 5, "macOS Install Data")});
    const auto caption = [&] {
        return model.rows()->data(model.rows()->index(0), AppCachesListModel::DetailCaptionRole).toString();
    };
    EXPECT_EQ(caption(), "Needs secure removal");
    // Assigning the status tells nobody. The refresh below reads it again, and the caption changes
    // without the items being set anew.
    helper->current = HelperServiceStatus::enabled;
    preferences->refresh();
    EXPECT_EQ(caption(), "");
}

TEST_F(AppCachesViewModelTest, MenuCopiesBothPathsAndExclusionRemovesTheRowAtOnce) {
    auto desktop = std::make_shared<RecordingDesktop>();
    // The desktop is set through a static function and outlives this fixture, so the last line
    // clears it again for the tests that follow.
    FinderReveal::setDesktop(desktop);
    defaults->set("filter.appCaches", "all");
    const auto big = home.makeFolder("Library/Caches/Big"), small = home.makeFolder("Library/Caches/Small");
    // One row with two locations, the smaller first, so that the order in the menu and on the
    // clipboard shows the sorting by size.
    store->setCacheItems({CacheItem("k", {{small, 10'000'000, Date{}, "Small"}, {big, 3'000'000'000, Date{}, "Big"}},
                                    "Two", false, SafetyInfo{SafetyLevel::safe, "", "", "", {}})});

    const auto entries = model.menuEntries(0);
    ASSERT_EQ(entries.size(), 4);
    // Index 2 because the exclusion and the separator come first.
    const auto reveal = entries[2].toMap();
    EXPECT_EQ(reveal["kind"], "submenu");
    // Big leads although it was passed second, and the home folder is shortened to "~" in the
    // title.
    EXPECT_TRUE(reveal["entries"].toList()[0].toMap()["title"].toString().startsWith("~/Library/Caches/Big"));
    EXPECT_EQ(entries[3].toMap()["title"], "Copy Paths");

    // An entry is triggered by the row and the "path" text that menuEntries gave out for it.
    // Copying writes full paths, without "~", the largest first and one per line.
    model.triggerMenuEntry(0, entries[3].toMap()["path"].toString());
    EXPECT_EQ(desktop->clipboard, big.string() + "\n" + small.string());

    // Excluding takes the item out of the store and the row out of the model within this call,
    // with no rescan needed.
    model.triggerMenuEntry(0, entries[0].toMap()["path"].toString());
    EXPECT_TRUE(store->cacheItems().empty());
    EXPECT_EQ(model.rows()->rowCount(), 0);
    FinderReveal::setDesktop(nullptr);
}

}  // namespace
}  // namespace vantorel::AppCaches
