/*
 * Drives UninstallerViewModel over a real store and checks the rows it publishes through two Qt
 * models, a flat list and a grid made of lines. Tests fill the store, act through either the store
 * or the view model, then read the rows, the selection and the change signals. Selection, expanded
 * suites and the open grid suite live in the store, so a second view model on the same store shows
 * the same state. Suites are set by hand after the apps, because the store's own delayed
 * regrouping would replace them once events run.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <set>

#include "Platform/UserDefaults.h"
#include "Services/Store/StoreFixture.h"
#include "Views/Uninstaller/UninstallerViewModel.h"

namespace vantorel::Uninstaller {
namespace {

using vantorel::testing::StoreTest;

// Members are destroyed in reverse order of declaration: the testers go first, then the view model
// whose row models they watch, and the store last. Keep this order when adding members, so that
// nothing outlives what it points to.
class UninstallerViewModelTest : public StoreTest {
protected:
    // The testers listen to both row models for the whole test and check that their signals,
    // indexes and row counts agree. In Fatal mode a broken rule aborts the run at the change that
    // caused it, even in tests that look at other things.
    void SetUp() override {
        store = makeStore();
        model.setStore(store.get());
        listTester = std::make_unique<QAbstractItemModelTester>(model.listRows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        gridTester = std::make_unique<QAbstractItemModelTester>(model.gridRows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Tests call this again with the same name and folder to get an app's id, so the id must not
    // depend on the size: app("Sketchpad", 400) and app("Sketchpad") have to be the same app. A
    // suite member needs its folder passed each time.
    InstalledApp app(const std::string& name, int64_t bytes = 1'000'000, const std::string& folder = "Applications") {
        InstalledApp made;
        made.name = name;
        made.bundleURL = home.path(folder + "/" + name + ".app");
        made.bundleID = "com.example." + name;
        made.bundleSizeBytes = bytes;
        return made;
    }

    // Puts the store in the state after a finished scan: apps listed, sizes known, scan marked
    // complete. The removable size is set equal to the bundle size, so a suite's total is the
    // plain sum of the sizes given to app(). Tests that need pending sizes or an unfinished scan
    // call the store's setters themselves.
    void install(const std::vector<InstalledApp>& apps) {
        store->setInstalledApps(apps);
        KestroStore::BytesByID bytes;
        for (const auto& installed : apps) bytes[installed.id()] = installed.bundleSizeBytes;
        store->setRemovableBytesByAppID(bytes);
        store->setHasCompletedInstalledAppsScan(true);
    }

    // Names alone do not tell a suite from a member of the same name: an expanded Studio suite
    // gives "Studio" twice, first the group's row and then the member's.
    std::vector<QString> listed(AppListModel* rows) const {
        std::vector<QString> names;
        for (const auto& row : rows->rows()) names.push_back(row.name);
        return names;
    }
    // The grid's tiles, line by line, trays included.
    std::vector<QString> listed(AppGridLinesModel* lines) const {
        std::vector<QString> names;
        for (const auto* cell : lines->cells()) names.push_back(cell->name);
        return names;
    }

    std::unique_ptr<KestroStore> store;
    UninstallerViewModel model;
    std::unique_ptr<QAbstractItemModelTester> listTester;
    std::unique_ptr<QAbstractItemModelTester> gridTester;
};

TEST_F(UninstallerViewModelTest, ATickChangesItsRowAndNothingElse) {
    install({app("Alpha"), app("Bravo"), app("Cobalt")});
    ASSERT_EQ(listed(model.gridRows()), (std::vector<QString>{"Alpha", "Bravo", "Cobalt"}));
    QSignalSpy changed(model.gridRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.gridRows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(model.gridRows(), &QAbstractItemModel::rowsRemoved);

    // The id comes from a newly built app with the same name, which works because ids are equal
    // for equal apps.
    model.toggleCell(QString::fromStdString(app("Bravo").id()));
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{app("Bravo").id()}));
    ASSERT_EQ(changed.size(), 1);
    // The grid's model rows are lines, not tiles. All three tiles fit in the first line, so
    // ticking the second tile reports row 0.
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 0);
    EXPECT_TRUE(model.gridRows()->cells()[1]->isSelected);
    EXPECT_EQ(model.gridRows()->cells()[1]->accessibleValue, "Selected");
    EXPECT_FALSE(model.gridRows()->cells()[0]->isSelected);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(removed.size(), 0);
}

// A tick touches the ticked row and its suite's row in each model, and
// nothing the whole list hangs on: no plan, no frame, no structure.
TEST_F(UninstallerViewModelTest, ATickUpdatesItsRowAndItsSuitesRowWithoutRebuildingTheList) {
    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto pro = app("Studio Pro", 200, "Applications/Studio");
    install({studio, pro, app("Alpha"), app("Tally")});
    store->setAppSuiteGroups(
        {AppSuiteGroup{home.path("Applications/Studio").string(), "Studio", {studio.id(), pro.id()}, std::nullopt}});
    // Row 1 is the suite, since Alpha sorts before it. Expanding it adds the two member rows to
    // the list at 2 and 3, while the grid keeps one tile, because the two views hold their open
    // suites separately.
    model.toggleGroupExpanded(1);
    ASSERT_EQ(listed(model.listRows()), (std::vector<QString>{"Alpha", "Studio", "Studio", "Studio Pro", "Tally"}));
    ASSERT_EQ(listed(model.gridRows()), (std::vector<QString>{"Alpha", "Studio", "Tally"}));

    // The cases build on each other, since the selection is not cleared between them. Alpha stays
    // ticked throughout without counting towards the suite; then Studio Pro is ticked (1
    // selected), Studio joins it (2 selected), and the second toggle of Studio Pro unticks it
    // (back to 1).
    struct TickCase {
        std::string appID;
        std::set<int> listRowsChanged;
        std::set<int> gridRowsChanged;
        int groupState;  // of the suite's row afterwards
        QString groupDetail;
    };
    const TickCase cases[] = {
        {app("Alpha").id(), {0}, {0}, static_cast<int>(GroupSelection::none), "~/Applications · 2 apps"},
        {pro.id(), {1, 3}, {0}, static_cast<int>(GroupSelection::mixed), "~/Applications · 2 apps · 1 selected"},
        {studio.id(), {1, 2}, {0}, static_cast<int>(GroupSelection::all), "~/Applications · 2 apps · 2 selected"},
        {pro.id(), {1, 3}, {0}, static_cast<int>(GroupSelection::mixed), "~/Applications · 2 apps · 1 selected"},
    };
    for (const auto& tick : cases) {
        SCOPED_TRACE(tick.appID);
        std::set<int> listChanged;
        std::set<int> gridChanged;
        int structural = 0;
        std::vector<QMetaObject::Connection> watched;
        // Both models are watched in the same way, but each fills its own set. The sets collect
        // row numbers, so it does not matter whether the model reports rows 1 and 3 in one signal
        // or in two, while a range from 1 to 3 would show up as an unwanted row 2.
        for (const auto& watch : {std::pair<QAbstractItemModel*, std::set<int>*>{model.listRows(), &listChanged},
                                  {model.gridRows(), &gridChanged}}) {
            auto* rows = watch.first;
            auto* changedRows = watch.second;
            watched.push_back(QObject::connect(rows, &QAbstractItemModel::dataChanged,
                                               [changedRows](const QModelIndex& first, const QModelIndex& last) {
                                                   for (int k = first.row(); k <= last.row(); ++k)
                                                       changedRows->insert(k);
                                               }));
            // One counter serves both models and all four structural signals, as the expected
            // number is zero for each of them.
            const auto count = [&structural] { ++structural; };
            watched.push_back(QObject::connect(rows, &QAbstractItemModel::modelReset, count));
            watched.push_back(QObject::connect(rows, &QAbstractItemModel::layoutChanged, count));
            watched.push_back(QObject::connect(rows, &QAbstractItemModel::rowsInserted, count));
            watched.push_back(QObject::connect(rows, &QAbstractItemModel::rowsRemoved, count));
        }
        QSignalSpy planChanged(&model, &UninstallerViewModel::planChanged);
        QSignalSpy frameChanged(&model, &UninstallerViewModel::frameChanged);

        // The tick goes straight to the store and not through the view model, so the rows must
        // follow the store's own change notice.
        store->toggleAppSelected(tick.appID);
        // The handlers hold references to variables of this pass and are not tied to a context
        // object. They have to be disconnected before the pass ends, or the next tick would write
        // into sets that no longer exist.
        for (const auto& connection : watched) QObject::disconnect(connection);

        EXPECT_EQ(listChanged, tick.listRowsChanged);
        EXPECT_EQ(gridChanged, tick.gridRowsChanged);
        EXPECT_EQ(structural, 0);
        EXPECT_EQ(planChanged.size(), 0);
        EXPECT_EQ(frameChanged.size(), 0);
        const auto& group = model.listRows()->rows()[1];
        EXPECT_EQ(group.groupState, tick.groupState);
        EXPECT_EQ(group.detail, tick.groupDetail);
        EXPECT_EQ(model.gridRows()->cells()[1]->groupState, tick.groupState);
        // Gathers tiles and list rows to compare them all with the store. This catches a row that
        // should have changed but was left stale, which the signal sets alone would not show. A
        // member's row id is the app id behind the 7 characters of "member:", hence the substr(7).
        // Suite rows are skipped, as they carry a groupState instead.
        std::vector<const AppListModel::Row*> shownRows = model.gridRows()->cells();
        for (const auto& row : model.listRows()->rows()) shownRows.push_back(&row);
        for (const auto* row : shownRows)
            if (row->kind != QLatin1String("group"))
                EXPECT_EQ(row->isSelected, store->selectedAppIDs().contains(
                                               row->id.starts_with("member:") ? row->id.substr(7) : row->id))
                    << row->id;
    }
}

TEST_F(UninstallerViewModelTest, NarrowingASearchRemovesRowsWideningInsertsThemOnlyANewOrderResets) {
    install({app("Sketchpad", 4), app("Tally", 3), app("Sketchbook", 2), app("Notes", 1)});
    QSignalSpy reset(model.listRows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(model.listRows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model.listRows(), &QAbstractItemModel::rowsInserted);

    // The match ignores case. From the four rows in name order, Notes and Tally drop out and the
    // two others keep their places, so removals are enough.
    model.setQuery(QStringLiteral("sketch"));
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketchbook", "Sketchpad"}));
    EXPECT_GT(removed.size(), 0);
    model.setQuery(QStringLiteral("sketchp"));
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketchpad"}));
    // Sketchbook comes back in front of the row that stayed, which needs an insertion and no
    // reset.
    model.setQuery(QStringLiteral("sketch"));
    EXPECT_GT(inserted.size(), 0);
    EXPECT_EQ(reset.size(), 0);

    model.setQuery({});
    // The sizes were chosen so that this order differs from the order by name: Tally (3) now
    // stands before Sketchpad (4).
    model.selectSort(QStringLiteral("smallest"));
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Notes", "Sketchbook", "Tally", "Sketchpad"}));
}

// However the rows got where they are (keystrokes keeping rows, orders,
// suites opened and closed, ticks), they are the rows a view model made
// afresh for the same store, search and order would show.
TEST_F(UninstallerViewModelTest, RowsKeptAcrossChangesEqualRowsMadeAfresh) {
    // The clock's own duration can be finer than the one Date uses, so the time is cast once here.
    // Every activity time is then counted back from this same moment.
    const auto now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    const auto used = [&](InstalledApp made, int hoursAgo) {
        made.lastOpened = now - std::chrono::hours(hoursAgo);
        return made;
    };
    const auto studio = used(app("Studio", 300, "Applications/Studio"), 5);
    const auto pro = app("Studio Pro", 20, "Applications/Studio");
    const auto helper = used(app("Studio Helper", 7, "Applications/Studio"), 900);
    const auto zeta = used(app("Zeta", 40, "Applications/Zeta"), 50);
    const auto zetaLab = app("Zeta Lab", 60, "Applications/Zeta");
    install({studio, pro, helper, zeta, zetaLab, used(app("Alpha", 90), 2), app("Bravo", 5),
             used(app("Sketchpad", 400), 30), used(app("Sketchbook", 8), 3000), app("Tally", 120),
             used(app("Stamp", 1), 1)});
    const auto studioID = home.path("Applications/Studio").string();
    const auto zetaID = home.path("Applications/Zeta").string();
    // The suites differ in one point: Zeta names Zeta Lab as its uninstaller and Studio names
    // none. Expanding Zeta can therefore bring a note row as well, and the comparison covers
    // suites with and without one.
    store->setAppSuiteGroups({AppSuiteGroup{studioID, "Studio", {studio.id(), pro.id(), helper.id()}, std::nullopt},
                              AppSuiteGroup{zetaID, "Zeta", {zeta.id(), zetaLab.id()}, zetaLab.id()}});

    // These two build the steps and run nothing yet. The inner lambda keeps only the pointer to
    // the text, which is fine for string literals because they live as long as the program.
    const auto query = [this](const char* text) { return [this, text] { model.setQuery(QString::fromUtf8(text)); }; };
    const auto order = [this](const char* raw) { return [this, raw] { model.selectSort(QString::fromLatin1(raw)); }; };
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        // The rows, orders and activity texts idle turns make ahead. The
        // store's regrouping, due a moment after its apps changed, would
        // take these suites away meanwhile: it is called off first.
        {"idle",
         [&] {
             // The task pointer is empty when no regrouping is pending. Cancelling must come
             // before the events are processed, since the first turns could already run it.
             if (const auto& grouping = store->unpublished().appSuiteGroupingTask) grouping->cancel();
             for (int turn = 0; turn < 100; ++turn) QCoreApplication::processEvents();
         }},
        {"expand Studio", [&] { store->setExpandedListAppGroupIDs({studioID}); }},
        {"open Zeta", [&] { store->setOpenGridAppGroupID(zetaID); }},
        {"tick",
         [&] {
             // Ticks one suite member and one single app, so the following searches have to carry
             // both a member's and a plain row's tick along.
             store->setSelectedAppIDs({pro.id(), app("Sketchpad").id()});
         }},
        {"s", query("s")},
        {"st", query("st")},
        {"stu", query("stu")},
        {"st again", query("st")},
        {"s again", query("s")},
        {"cleared", query("")},
        {"largest", order("largest")},
        {"a", query("a")},
        {"tick in a search", [&] { store->setSelectedAppIDs({app("Alpha").id()}); }},
        {"recently used", order("recentlyUsed")},
        {"tick with activity shown",
         [&] {
             store->setSelectedAppIDs({app("Alpha").id(), pro.id()});
         }},
        {"al", query("al")},
        {"cleared again", query("")},
        {"expand Zeta too",
         [&] {
             store->setExpandedListAppGroupIDs({studioID, zetaID});
         }},
        {"open Studio", [&] { store->setOpenGridAppGroupID(studioID); }},
        {"name", order("nameAZ")},
        {"z", query("z")},
        {"collapse Studio", [&] { store->setExpandedListAppGroupIDs({zetaID}); }},
        {"last cleared", query("")},
        // New sizes under the same order keep every row in place.
        {"measured again",
         [&] {
             // Multiplying all sizes by the same factor changes the size texts but not the order,
             // so rows that stay in place must still take their new text.
             auto bytes = store->removableBytesByAppID();
             for (auto& [id, size] : bytes) size *= 3;
             store->setRemovableBytesByAppID(bytes);
         }},
        // One row listed under two orders: the same row, with its activity.
        {"stamp", query("stamp")},
        {"stamp recently used", order("recentlyUsed")},
        {"stamp by name", order("nameAZ")},
    };
    // The order of the steps matters: each starts from the rows the previous one left behind.
    // Adding or moving a step changes what the later ones test, although the comparison with a new
    // view model stays valid for any sequence.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Expanded suites, the open tray and the ticks come from the shared store. The search and
        // the order belong to the view model, so they have to be copied over before the
        // comparison.
        UninstallerViewModel fresh;
        fresh.setStore(store.get());
        fresh.selectSort(model.sort());
        fresh.setQuery(model.query());
        EXPECT_EQ(listed(model.listRows()), listed(fresh.listRows()));
        // Names are compared first because a failure there prints both lists. This line then
        // compares whole rows, catching a stale tick, size or activity text behind an unchanged
        // name.
        EXPECT_TRUE(model.listRows()->rows() == fresh.listRows()->rows());
        EXPECT_EQ(listed(model.gridRows()), listed(fresh.gridRows()));
        EXPECT_TRUE(model.gridRows()->lines() == fresh.gridRows()->lines());
    }
}

TEST_F(UninstallerViewModelTest, SavedAppsAreListedDimmedAndCannotBeTicked) {
    LastScanRows saved;
    saved.installedApps = {app("Alpha"), app("Bravo"), app("Cobalt")};
    // No live apps are set at this point, so the rows can come only from the saved scan.
    store->setLastScanRows(saved);
    ASSERT_EQ(listed(model.gridRows()).size(), 3u);
    for (const auto* row : model.gridRows()->cells()) {
        EXPECT_TRUE(row->isFromLastScan);
        EXPECT_FALSE(row->isSelectable);
        EXPECT_EQ(row->accessibleValue, "From the last scan. Brisklet is checking it again.");
    }
    // A click on a saved row must leave the selection empty, since the app has not been confirmed
    // to exist still.
    model.toggleCell(QString::fromStdString(app("Alpha").id()));
    EXPECT_TRUE(store->selectedAppIDs().empty());

    // The scan has now found Bravo but is not marked complete. The live Bravo takes the place of
    // its saved row, so there are still three tiles and not four, and the other two remain listed.
    store->setInstalledApps({app("Bravo")});
    ASSERT_EQ(listed(model.gridRows()), (std::vector<QString>{"Alpha", "Bravo", "Cobalt"}));
    EXPECT_FALSE(model.gridRows()->cells()[1]->isFromLastScan);
    model.toggleCell(QString::fromStdString(app("Bravo").id()));
    // The click that did nothing for saved Alpha works for Bravo, whose row is now live.
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{app("Bravo").id()}));
}

TEST_F(UninstallerViewModelTest, ASuiteIsOneRowWhoseBoxTicksItsLiveMembersAndWhoseExpansionListsThem) {
    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto pro = app("Studio Pro", 200, "Applications/Studio");
    const auto helper = app("Studio Helper", 50, "Applications/Studio");
    install({studio, pro, helper, app("Tally")});
    store->setAppSuiteGroups({AppSuiteGroup{
        home.path("Applications/Studio").string(), "Studio", {studio.id(), pro.id(), helper.id()}, std::nullopt}});
    ASSERT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio", "Tally"}));
    // This reference is used only until the selection changes. The checks further down read the
    // row again, so they do not rely on the old reference after an update.
    const auto& group = model.listRows()->rows().front();
    EXPECT_EQ(group.kind, "group");
    EXPECT_EQ(group.detail, "~/Applications · 3 apps");

    store->setSelectedAppIDs({studio.id(), pro.id()});
    EXPECT_EQ(model.listRows()->rows().front().groupState, static_cast<int>(GroupSelection::mixed));
    EXPECT_EQ(model.listRows()->rows().front().detail, "~/Applications · 3 apps · 2 selected");
    // A mixed box ticks what is missing, and the next click on the now full box clears the suite.
    // It takes two clicks to get from mixed to empty.
    model.toggleGroupSelection(0);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{studio.id(), pro.id(), helper.id()}));
    model.toggleGroupSelection(0);
    EXPECT_TRUE(store->selectedAppIDs().empty());

    // The suite's row stays on top and its members follow in name order, so Studio Helper precedes
    // Studio Pro although it was installed after it. Tally moves from row 1 to row 4.
    model.toggleGroupExpanded(0);
    EXPECT_EQ(listed(model.listRows()),
              (std::vector<QString>{"Studio", "Studio", "Studio Helper", "Studio Pro", "Tally"}));
    EXPECT_EQ(model.listRows()->rows()[1].kind, "member");
    EXPECT_EQ(listed(model.gridRows()), (std::vector<QString>{"Studio", "Tally"}));
    // Row 3 is Studio Pro. The selection was empty, so ticking one member row must leave exactly
    // that member selected and not the suite.
    model.toggleRow(3);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{pro.id()}));
}

// A suite's row by where its members come from and whether their sizes
// are known: its spoken name, its size text, whether its box can tick, and
// that a click on the row opens and closes it either way.
TEST_F(UninstallerViewModelTest, ASuiteRowSpeaksItsCountShowsAPendingSumAndOpensWithOrWithoutLiveMembers) {
    // Both members get the same size, so the measured sum is 2 × 1,000,000 bytes, shown as "2 MB".
    // In the case with 0 bytes the store holds no size at all, and the row shows "…" rather than a
    // zero.
    struct Case {
        const char* name;
        bool live;
        int64_t bytes;
        bool selectable;
        const char* sizeText;
    };
    const Case cases[] = {
        {"live, measured", true, 1'000'000, true, "2 MB"},
        {"live, still measured", true, 0, true, "…"},
        {"only from the last scan", false, 1'000'000, false, "2 MB"},
    };
    // One store and one view model serve all cases, so each pass has to replace what the last one
    // left: saved rows, live apps, sizes and open suites.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto studio = app("Studio", test.bytes, "Applications/Studio");
        const auto pro = app("Studio Pro", test.bytes, "Applications/Studio");
        if (test.live && test.bytes == 0) {
            // Nothing measured yet: the sizes are still coming.
            store->setLastScanRows({});
            store->setInstalledApps({studio, pro, app("Tally")});
            // The first case left real sizes in the store. Without this call they would still
            // count, and the row would show a sum instead of the ellipsis.
            store->setRemovableBytesByAppID({});
        } else if (test.live) {
            store->setLastScanRows({});
            install({studio, pro, app("Tally")});
        } else {
            // Here the suite's members exist only as saved rows, and Tally is the one live app.
            // The suite is still listed with its size, but its box has nothing it may tick.
            LastScanRows saved;
            saved.installedApps = {studio, pro};
            store->setLastScanRows(saved);
            install({app("Tally")});
        }
        // The previous pass could leave a suite expanded if its checks failed halfway, so the set
        // is cleared before the closed list is expected.
        store->setExpandedListAppGroupIDs({});
        store->setAppSuiteGroups({AppSuiteGroup{
            home.path("Applications/Studio").string(), "Studio", {studio.id(), pro.id()}, std::nullopt}});
        ASSERT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio", "Tally"}));
        // A copy and not a reference, so the checks read one fixed state of the row.
        const auto group = model.listRows()->rows().front();
        EXPECT_EQ(group.kind, "group");
        EXPECT_EQ(group.groupSpokenName, "Studio, 2 apps");
        EXPECT_EQ(group.isSelectable, test.selectable);
        EXPECT_EQ(group.sizeText, QString::fromUtf8(test.sizeText));

        // On a suite's row a click means open or close, whereas on an app's row it ticks. That is
        // why the selection must still be empty after two clicks.
        model.toggleRow(0);
        EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio", "Studio", "Studio Pro", "Tally"}));
        EXPECT_TRUE(model.listRows()->rows().front().isExpanded);
        model.toggleRow(0);
        EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio", "Tally"}));
        EXPECT_TRUE(store->selectedAppIDs().empty()) << "opening a suite ticks nothing";
    }
}

// An app's row carries what its spoken name adds: whether Homebrew
// installed it, and on which drive it lies.
TEST_F(UninstallerViewModelTest, AnAppRowKnowsItCameFromHomebrewAndNamesItsDrive) {
    auto cask = app("Brewed");
    cask.homebrewCask = HomebrewCask{"brewed", {}};
    auto onDrive = app("Remote");
    onDrive.volumeName = "Backup";
    install({cask, onDrive, app("Plain")});
    // The rows are copied once, so the iterators found below all belong to the same container as
    // rows.end().
    const auto rows = model.listRows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        QString name;
        bool fromHomebrew;
        QString driveLabel;
    };
    for (const auto& expected :
         {Expected{"Brewed", true, ""}, Expected{"Plain", false, ""}, Expected{"Remote", false, "On Backup"}}) {
        // Looks the row up by name, so the check does not depend on the sort order. The assertion
        // after it stops the test before a missing row could be dereferenced.
        const auto row = std::ranges::find(rows, expected.name, &AppListModel::Row::name);
        ASSERT_NE(row, rows.end()) << expected.name.toStdString();
        EXPECT_EQ(row->isFromHomebrew, expected.fromHomebrew) << expected.name.toStdString();
        EXPECT_EQ(row->driveLabel, expected.driveLabel) << expected.name.toStdString();
        EXPECT_TRUE(row->groupSpokenName.isEmpty());
    }
}

// The grid in lines: one suite open at a time, its tray right under the
// line holding it, taken out and put in without a reset.
TEST_F(UninstallerViewModelTest, TheGridOpensOneSuiteAtATimeWithItsTrayUnderItsLine) {
    std::vector<InstalledApp> studio;
    // Five members of 100 bytes each: one more than a line of four holds, so the tray needs a
    // second run. The first entry bears the suite's name, which makes it the lead of the fan.
    for (const char* name : {"Studio", "Studio Pro", "Studio Draw", "Studio Mix", "Studio Cut"})
        studio.push_back(app(name, 100, "Applications/Studio"));
    const auto zeta = app("Zeta", 10, "Applications/Zeta");
    const auto zetaLab = app("Zeta Lab", 20, "Applications/Zeta");
    auto all = studio;
    for (const auto& single : {app("Alpha"), app("Bravo"), app("Cobalt"), app("Tally"), zeta, zetaLab})
        all.push_back(single);
    install(all);
    const auto studioID = home.path("Applications/Studio").string();
    const auto zetaID = home.path("Applications/Zeta").string();
    std::vector<std::string> studioIDs;
    for (const auto& member : studio) studioIDs.push_back(member.id());
    store->setAppSuiteGroups({AppSuiteGroup{studioID, "Studio", studioIDs, std::nullopt},
                              AppSuiteGroup{zetaID, "Zeta", {zeta.id(), zetaLab.id()}, std::nullopt}});
    // Turns each grid line into a short text: its kind, the number of cells in each of its runs,
    // then the empty cells after the plus sign. A tray holding five members reads "tray:41+3",
    // meaning runs of 4 and 1 with 3 cells left empty.
    const auto shape = [this] {
        std::vector<std::string> lines;
        for (const auto& line : model.gridRows()->lines()) {
            std::string text = line.kind.toStdString() + ":";
            for (const auto& run : line.cellLines) text += std::to_string(run.size());
            lines.push_back(text + "+" + std::to_string(line.emptyCells));
        }
        return lines;
    };
    ASSERT_EQ(listed(model.gridRows()), (std::vector<QString>{"Alpha", "Bravo", "Cobalt", "Studio", "Tally", "Zeta"}));
    // Six tiles in lines of four: the first line is full and the second holds Tally and Zeta with
    // two empty cells. Studio is the last tile of the first line and Zeta sits in the second, so
    // their trays belong in different places.
    ASSERT_EQ(shape(), (std::vector<std::string>{"tiles:4+0", "tiles:2+2"}));
    // The suite's tile fans its first three apps, drawn back to front: the
    // lead, named like the suite, last and upright, the others turned out.
    const auto& fan = model.gridRows()->cells()[3]->fan;
    ASSERT_EQ(fan.size(), 3u);
    EXPECT_EQ(fan[2].bundlePath, QString::fromStdString(studio[0].bundleURL.string()));
    EXPECT_TRUE(fan[2].isOnTop);
    EXPECT_EQ(std::vector<double>({fan[0].restAngle, fan[1].restAngle, fan[2].restAngle}),
              (std::vector<double>{16, -16, 0}));
    // The expected offset is 0.28 × 46 = 12.88. It is a floating-point product, hence the
    // comparison with a tolerance.
    EXPECT_NEAR(fan[0].restOffset, 0.28 * 46, 1e-9);
    EXPECT_GT(fan[0].spreadAngle, fan[0].restAngle);
    // A list row's fan is the compact one.
    EXPECT_EQ(model.listRows()->rows()[3].fan[0].restAngle, 12);
    QSignalSpy reset(model.gridRows(), &QAbstractItemModel::modelReset);
    // A suite's row id is "group:" followed by the suite's id, here its folder path. Tiles are
    // addressed by this id, while list rows are addressed by index.
    const auto studioRow = QString::fromStdString("group:" + studioID);
    const auto zetaRow = QString::fromStdString("group:" + zetaID);

    model.toggleCell(studioRow);
    EXPECT_EQ(store->openGridAppGroupID(), studioID);
    EXPECT_TRUE(store->selectedAppIDs().empty()) << "opening ticks nothing";
    // Five members: a tray line of four and one of one with three empty cells.
    EXPECT_EQ(shape(), (std::vector<std::string>{"tiles:4+0", "tray:41+3", "tiles:2+2"}));
    // The tray is a line of its own and carries the suite's name, detail and row id, which link it
    // to the tile above.
    const auto& tray = model.gridRows()->lines()[1];
    EXPECT_EQ(tray.name, "Studio");
    EXPECT_EQ(tray.detail, "~/Applications · 5 apps");
    EXPECT_EQ(tray.groupRowID, studioRow.toStdString());
    EXPECT_TRUE(model.gridRows()->cells()[3]->isExpanded);

    // Another suite takes the tray, under its own line.
    model.toggleCell(zetaRow);
    EXPECT_EQ(store->openGridAppGroupID(), zetaID);
    // Studio's tray after the first line is gone and Zeta's follows the second line, so the tray
    // is now the last line. With two members it has a single run and two empty cells.
    EXPECT_EQ(shape(), (std::vector<std::string>{"tiles:4+0", "tiles:2+2", "tray:2+2"}));
    EXPECT_EQ(model.gridRows()->lines()[2].name, "Zeta");
    EXPECT_FALSE(model.gridRows()->cells()[3]->isExpanded);

    // A search lists apps flat: no tray until it ends.
    model.setQuery(QStringLiteral("zeta"));
    // Zeta and Zeta Lab both match and stand as two plain tiles. The open suite stays recorded in
    // the store, so clearing the search brings the same tray back without another click.
    EXPECT_EQ(shape(), (std::vector<std::string>{"tiles:2+2"}));
    model.setQuery({});
    EXPECT_EQ(shape(), (std::vector<std::string>{"tiles:4+0", "tiles:2+2", "tray:2+2"}));
    // A second click on the open suite closes it and leaves no suite open.
    model.toggleCell(zetaRow);
    EXPECT_FALSE(store->openGridAppGroupID());
    EXPECT_EQ(shape(), (std::vector<std::string>{"tiles:4+0", "tiles:2+2"}));
    // Covers everything since the spy was made: opening, switching, searching and closing were all
    // done by inserting and removing lines.
    EXPECT_EQ(reset.size(), 0);

    // A mixed suite's indicator ticks every live member and opens nothing.
    store->setSelectedAppIDs({studio[0].id(), studio[1].id()});
    EXPECT_EQ(model.gridRows()->cells()[3]->groupState, static_cast<int>(GroupSelection::mixed));
    // This is the box and not the tile: toggleCell on the same id would open the tray. Two of five
    // members are ticked, so the mixed state goes to all five.
    model.toggleGroupSelectionOf(studioRow);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet(studioIDs.begin(), studioIDs.end())));
    EXPECT_FALSE(store->openGridAppGroupID());
    EXPECT_EQ(model.gridRows()->cells()[3]->groupState, static_cast<int>(GroupSelection::all));
    // Five members of 100 bytes add up to 500 bytes.
    EXPECT_EQ(model.gridRows()->cells()[3]->sizeText, "5 apps · 500 bytes");
}

// A tick inside an open tray changes the tray and the suite's line only.
TEST_F(UninstallerViewModelTest, ATickInAnOpenTrayChangesTheTrayAndItsSuitesLine) {
    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto pro = app("Studio Pro", 200, "Applications/Studio");
    std::vector<InstalledApp> all{studio, pro};
    for (const char* name : {"Alpha", "Bravo", "Cobalt", "Tally", "Umber", "Vesta"}) all.push_back(app(name));
    install(all);
    const auto studioID = home.path("Applications/Studio").string();
    store->setAppSuiteGroups({AppSuiteGroup{studioID, "Studio", {studio.id(), pro.id()}, std::nullopt}});
    model.toggleCell(QString::fromStdString("group:" + studioID));
    ASSERT_EQ(model.gridRows()->trayLine(), 1);
    // Watching starts after the tray has opened, so the line inserted for it is not counted as a
    // structural change.
    std::set<int> changedLines;
    int structural = 0;
    QObject::connect(model.gridRows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         for (int k = first.row(); k <= last.row(); ++k) changedLines.insert(k);
                     });
    QObject::connect(model.gridRows(), &QAbstractItemModel::modelReset, [&] { ++structural; });
    QObject::connect(model.gridRows(), &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(model.gridRows(), &QAbstractItemModel::rowsRemoved, [&] { ++structural; });

    model.toggleCell(QString::fromStdString("member:" + pro.id()));
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{pro.id()}));
    EXPECT_EQ(changedLines, (std::set<int>{0, 1}));
    EXPECT_EQ(structural, 0);
    const auto& tray = model.gridRows()->lines()[1];
    EXPECT_EQ(tray.groupState, static_cast<int>(GroupSelection::mixed));
    EXPECT_EQ(tray.detail, "~/Applications · 2 apps · 1 selected");
    // Compares each cell's tick with whether it is the clicked member, so a tick on the wrong one
    // fails just as a missing tick does.
    for (const auto& cell : tray.cellLines.front()) EXPECT_EQ(cell->isSelected, cell->name == "Studio Pro");
}

TEST_F(UninstallerViewModelTest, AnExpandedSuiteOffersItsOwnUninstallerOnlyWhenItIsListed) {
    std::vector<std::filesystem::path> launched;
    // The local variable hides the fixture's function of the same name, so the call needs this->
    // to reach it.
    auto dependencies = this->dependencies();
    dependencies.appLauncher = [&launched](const std::filesystem::path& url) { launched.push_back(url); };
    auto fresh = makeStore(std::move(dependencies));
    // The view model has to move to the new store before the next line assigns it, because that
    // assignment destroys the store it was using.
    model.setStore(fresh.get());
    store = std::move(fresh);

    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto remover = app("Studio Uninstaller", 10, "Applications/Studio");
    install({studio, remover});
    // Sets the same suite again with another uninstaller id. The members stay as they are, so any
    // difference in the rows comes from that id alone.
    const auto suite = [&](std::optional<std::string> uninstallerID) {
        store->setAppSuiteGroups({AppSuiteGroup{
            home.path("Applications/Studio").string(), "Studio", {studio.id(), remover.id()}, uninstallerID}});
    };
    suite(remover.id());
    ASSERT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio"}));
    model.toggleGroupExpanded(0);
    // Four rows: the suite, the note and two members. The note stands between the suite and its
    // first member, so the members begin at row 2 here.
    ASSERT_EQ(model.listRows()->rows().size(), 4u);
    const auto& note = model.listRows()->rows()[1];
    EXPECT_EQ(note.kind, "note");
    EXPECT_EQ(note.name, "Studio comes with its own uninstaller.");
    EXPECT_EQ(note.detail, "Open Studio Uninstaller");
    EXPECT_EQ(listed(model.gridRows()), (std::vector<QString>{"Studio"})) << "the grid has no note rows";
    model.toggleRow(1);
    EXPECT_TRUE(store->selectedAppIDs().empty()) << "a note ticks nothing";

    model.openSuiteUninstaller(1);
    // The launcher receives the bundle path of the app, found through the uninstaller id given to
    // the suite.
    EXPECT_EQ(launched, (std::vector<std::filesystem::path>{remover.bundleURL}));
    model.openSuiteUninstaller(2);  // a member row opens nothing
    EXPECT_EQ(launched.size(), 1u);

    // Not listed: no note.
    suite(home.path("Applications/Studio/Gone.app").string());
    // The suite is still expanded, but its uninstaller id matches no listed app. What remains is
    // the suite's row and its two members.
    EXPECT_EQ(model.listRows()->rows().size(), 3u);
    for (const auto& row : model.listRows()->rows()) EXPECT_NE(row.kind, "note");
}

// The section tabs and the tab bar are separate answers: a listed app is enough for the first,
// while the bar stays hidden until there is a second section with something in it.
TEST_F(UninstallerViewModelTest, TheFrameShowsTabsOnlyForLeftoversOrToolsAndCountsThem) {
    EXPECT_FALSE(model.showsSectionTabs());  // first run: nothing known yet
    EXPECT_FALSE(model.showsAppsToolbar());
    install({app("Alpha")});
    EXPECT_TRUE(model.showsSectionTabs());
    EXPECT_FALSE(model.showsTabBar());
    EXPECT_TRUE(model.showsAppsToolbar());
    EXPECT_EQ(model.appsCount(), 1);

    UninstallItem leftover;
    leftover.path = home.path("Library/Caches/com.example.gone");
    // One leftover makes the bar appear, even though no tool has been found.
    store->setOrphanLeftovers({leftover});
    EXPECT_TRUE(model.showsTabBar());
    EXPECT_EQ(model.leftoversCount(), 1);
    EXPECT_EQ(model.toolsCount(), 0);

    model.selectSection(QStringLiteral("leftovers"));
    EXPECT_EQ(model.section(), "leftovers");
    EXPECT_FALSE(model.showsAppsToolbar());
    // The section being shown has just become empty, so the view model returns to the apps by
    // itself. Otherwise the user would be left in a section whose tab is gone.
    store->setOrphanLeftovers({});
    EXPECT_EQ(model.section(), "installedApps");
}

// The focus acts as a request that is used up: the view model copies its text into the search and
// clears it in the store within the same call. Although "Sketch" also matches Sketchpad, only the
// app with the given id is listed.
TEST_F(UninstallerViewModelTest, AFocusFillsTheSearchNarrowsToItsAppAndIsTakenAtOnce) {
    install({app("Sketch"), app("Sketchpad")});
    store->setUninstallerFocus(UninstallerFocus{app("Sketch").id(), "Sketch"});
    EXPECT_EQ(model.query(), "Sketch");
    EXPECT_FALSE(store->uninstallerFocus());
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketch"}));
    model.setQuery(QStringLiteral("Sketchp"));
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketchpad"}));
    // Typing ends the narrowing to one app. The very same text, entered by hand, is an ordinary
    // search again and finds both.
    model.setQuery(QStringLiteral("Sketch"));
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketch", "Sketchpad"}));
    // The same request again applies again.
    store->setUninstallerFocus(UninstallerFocus{app("Sketch").id(), "Sketch"});
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Sketch"}));
}

// The states follow each other: waiting until a scan has finished, no apps when it found none, no
// match when a search fits none of the apps. A search for the application's own name comes before
// no match, since it would otherwise offer to add a folder.
TEST_F(UninstallerViewModelTest, NoMatchOffersAFolderAndASearchForThisApplicationOffersItsRemoval) {
    EXPECT_EQ(model.contentState(), UninstallerViewModel::ContentState::Waiting);
    store->setHasCompletedInstalledAppsScan(true);
    EXPECT_EQ(model.contentState(), UninstallerViewModel::ContentState::NoApps);
    EXPECT_EQ(model.emptyTitle(), "No apps found");
    install({app("Alpha")});
    model.setQuery(QStringLiteral("xyz"));
    EXPECT_EQ(model.contentState(), UninstallerViewModel::ContentState::NoMatch);
    EXPECT_EQ(model.emptyTitle(), "No app matches “xyz”");
    EXPECT_EQ(model.emptyDetail(), "If it’s on a drive or in another folder, add that folder and Brisklet lists it.");
    model.setQuery(QStringLiteral("Brisklet"));
    EXPECT_EQ(model.contentState(), UninstallerViewModel::ContentState::SelfSearch);
    EXPECT_EQ(model.emptyTitle(), "Brisklet isn’t listed here");
}

// With nothing saved the mode is grid, so the defaults hold a value only after a choice.
TEST_F(UninstallerViewModelTest, TheViewModeIsSavedAndAnythingButListReadsGrid) {
    EXPECT_EQ(model.viewMode(), "grid");
    model.setViewMode(QStringLiteral("list"));
    EXPECT_EQ(store->defaults()->object(UninstallerViewModel::viewModeKey), UserDefaults::Value("list"));
    EXPECT_EQ(model.viewMode(), "list");
    // Writes an unknown value to the defaults directly, past the view model. It must read as grid,
    // not as the "list" chosen before.
    store->defaults()->set(UninstallerViewModel::viewModeKey, std::string("tiles"));
    EXPECT_EQ(model.viewMode(), "grid");
}

// Sorting by size needs known sizes. When they disappear, the order itself changes to names and is
// not merely suspended.
TEST_F(UninstallerViewModelTest, ASizeOrderGivesWayToNamesWhileMeasuringAndStaysReplaced) {
    install({app("Small", 10), app("Big", 300)});
    model.selectSort(QStringLiteral("largest"));
    EXPECT_EQ(model.sort(), "largest");
    EXPECT_EQ(listed(model.listRows()), (std::vector<QString>{"Big", "Small"}));
    store->setRemovableBytesByAppID({});
    EXPECT_EQ(model.sort(), "nameAZ");
    // The first option is disabled while there are no sizes to sort by.
    EXPECT_FALSE(model.sortOptions().front().toMap().value(QStringLiteral("enabled")).toBool());
    install({app("Small", 10), app("Big", 300)});
    // The sizes are back, yet the order does not jump to "largest" again; the user has to choose
    // it anew.
    EXPECT_EQ(model.sort(), "nameAZ");
    EXPECT_EQ(model.sortShortName(), "Name");
}

}  // namespace
}  // namespace vantorel::Uninstaller

namespace vantorel::Uninstaller {
namespace {

// Stands in for the desktop and records the revealed paths in order, so no file manager opens
// during the test. Clipboard writes are dropped, as the test does not look at them.
class UninstallerMenuDesktop final : public FinderReveal::Desktop {
public:
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url.string()); }
    void setClipboardText(const std::string&) override {}
    std::vector<std::string> revealed;
};

// An app's row and a member's row reveal the app's bundle; a suite's row
// reveals the suite's folder; a row id no row holds gives no menu.
TEST_F(UninstallerViewModelTest, RowMenusRevealTheAppsBundleOrTheSuitesFolder) {
    auto desktop = std::make_shared<UninstallerMenuDesktop>();
    // The desktop is static state shared by the whole process. The previous one is kept so that
    // the end of the test can put it back, and later tests do not reveal into this recorder.
    const auto previous = FinderReveal::desktop();
    FinderReveal::setDesktop(desktop);
    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto pro = app("Studio Pro", 200, "Applications/Studio");
    const auto tally = app("Tally", 300);
    install({studio, pro, tally});
    const auto suiteFolder = home.path("Applications/Studio").string();
    store->setAppSuiteGroups({AppSuiteGroup{suiteFolder, "Studio", {studio.id(), pro.id()}, std::nullopt}});
    model.toggleGroupExpanded(0);
    const auto& rows = model.listRows()->rows();
    ASSERT_EQ(listed(model.listRows()), (std::vector<QString>{"Studio", "Studio", "Studio Pro", "Tally"}));

    // Goes the way a click takes: asks for the row's menu, then triggers the first entry by the
    // path the menu gave it. The two fixed texts take the place of a path, so a failure tells a
    // missing menu from an entry that did nothing.
    const auto reveal = [&](const AppListModel::Row& row) {
        const auto id = QString::fromStdString(row.id);
        const auto menu = model.menuEntries(id);
        if (menu.isEmpty()) return std::string("no menu");
        // The first entry shows the location in the file manager.
        model.triggerMenuEntry(id, menu.front().toMap().value("path").toString());
        return desktop->revealed.empty() ? std::string("nothing revealed") : desktop->revealed.back();
    };
    // For the suite the target is the folder that holds its apps, not the bundle of one of them.
    // Row 2 is a member, whose id carries a prefix and must still lead to the app's own bundle.
    EXPECT_EQ(reveal(rows[0]), suiteFolder);
    EXPECT_EQ(reveal(rows[2]), pro.bundleURL.string());
    EXPECT_EQ(reveal(rows[3]), tally.bundleURL.string());
    EXPECT_TRUE(model.menuEntries(QStringLiteral("group:/nowhere")).isEmpty());
    FinderReveal::setDesktop(previous);
}

}  // namespace
}  // namespace vantorel::Uninstaller
