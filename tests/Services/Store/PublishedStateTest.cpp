/*
 * Checks what a store publishes when its state is assigned: which signals fire and how often,
 * which revisions rise, which cached results are dropped and which saved rows leave. The tests
 * build a store, call its setters and compare spy counts, getters and the store's unpublished
 * state. A spy counts only what comes after its creation, so its place in a test matters. The last
 * test follows one list into its item model and tells row changes from resets.
 */
#include "StoreFixture.h"

#include <QAbstractItemModelTester>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class PublishedState : public StoreTest {};

// One published list, assigned its own current value, and what that
// assignment must do besides notifying.
struct ListCase {
    const char* name;
    // The SIGNAL() text lets all signals share one plain field type, and QSignalSpy accepts it as
    // it is.
    const char* signal;
    std::function<void(KestroStore&)> selfAssign;
    // Whether a cached safe cleanup summary must be gone after the assignment.
    bool clearsSafeSummary;
    // True means categoryInputsRevision rises by exactly one, false that it stays.
    bool changesCategoryInputs;
    // The section expected in lastScanDirty when the store has persistence; empty for lists that
    // mark none.
    std::optional<LastScanSection> dirtySection;
};

const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases{
        {"cacheItems", SIGNAL(cacheItemsChanged()), [](KestroStore& s) { s.setCacheItems(s.cacheItems()); }, true, true,
         LastScanSection::appCaches},
        {"devTools", SIGNAL(devToolsChanged()), [](KestroStore& s) { s.setDevTools(s.devTools()); }, true, true,
         LastScanSection::devTools},
        {"projectGroups", SIGNAL(projectGroupsChanged()), [](KestroStore& s) { s.setProjectGroups(s.projectGroups()); },
         true, true, LastScanSection::projects},
        {"simulatorDevices", SIGNAL(simulatorDevicesChanged()),
         [](KestroStore& s) { s.setSimulatorDevices(s.simulatorDevices()); }, false, true, LastScanSection::simulators},
        {"simulatorRuntimes", SIGNAL(simulatorRuntimesChanged()),
         [](KestroStore& s) { s.setSimulatorRuntimes(s.simulatorRuntimes()); }, false, true, LastScanSection::runtimes},
        {"orphanLeftovers", SIGNAL(orphanLeftoversChanged()),
         [](KestroStore& s) { s.setOrphanLeftovers(s.orphanLeftovers()); }, false, true, LastScanSection::leftovers},
        {"removableBytesByAppID", SIGNAL(removableBytesByAppIDChanged()),
         [](KestroStore& s) { s.setRemovableBytesByAppID(s.removableBytesByAppID()); }, false, true,
         LastScanSection::apps},
        {"installedApps", SIGNAL(installedAppsChanged()), [](KestroStore& s) { s.setInstalledApps(s.installedApps()); },
         false, true, LastScanSection::apps},
        {"runningSimulatorDevices", SIGNAL(runningSimulatorDevicesChanged()),
         [](KestroStore& s) { s.setRunningSimulatorDevices(s.runningSimulatorDevices()); }, false, false, std::nullopt},
        {"largeFiles", SIGNAL(largeFilesChanged()), [](KestroStore& s) { s.setLargeFiles(s.largeFiles()); }, false,
         true, std::nullopt},
        {"devToolRepoStatusByPath", SIGNAL(devToolRepoStatusByPathChanged()),
         [](KestroStore& s) { s.setDevToolRepoStatusByPath(s.devToolRepoStatusByPath()); }, true, false, std::nullopt},
    };
    return cases;
}

}  // namespace

TEST_F(PublishedState, SelfAssignedListsNotifyAndRunTheirChangeHandling) {
    for (bool persistence : {true, false}) {
        for (const auto& c : listCases()) {
            SCOPED_TRACE(std::string(c.name) + (persistence ? " with last-scan store" : " without"));
            // A new store per case starts with no dirty sections, so the set compared below holds
            // only this case's mark.
            auto store = makeStore(persistence);
            // Asking for the summary fills its cache; without this the cache would be empty from
            // the start and the check for clearing would prove nothing.
            store->safeCleanupSummary();
            QSignalSpy notified(store.get(), c.signal);
            const auto inputsBefore = store->unpublished().categoryInputsRevision;

            c.selfAssign(*store);

            EXPECT_EQ(notified.count(), 1);
            EXPECT_EQ(!store->unpublished().cachedSafeCleanupSummary.has_value(), c.clearsSafeSummary);
            EXPECT_EQ(store->unpublished().categoryInputsRevision - inputsBefore, c.changesCategoryInputs ? 1 : 0);
            // Without persistence the dirty set stays empty even for lists that name a section.
            const bool marksDirty = persistence && c.dirtySection;
            // Nothing is savable before a rebuild ends, so nothing is scheduled.
            EXPECT_FALSE(store->unpublished().lastScanWriteTask);
            EXPECT_EQ(store->unpublished().lastScanDirty,
                      marksDirty ? std::set<LastScanSection>{*c.dirtySection} : std::set<LastScanSection>{});
        }
    }
}

TEST_F(PublishedState, RevisionsRiseByOnePerAssignment) {
    auto store = makeStore();
    QSignalSpy revisions(store.get(), &KestroStore::cacheItemsRevisionChanged);
    store->setCacheItems(store->cacheItems());
    store->setCacheItems({cacheItem("npm", {"/tmp/a"})});
    // The first assignment gives back the same rows and still counts: two assignments, revision 2,
    // two signals.
    EXPECT_EQ(store->cacheItemsRevision(), 2);
    EXPECT_EQ(revisions.count(), 2);

    store->setLargeFiles(store->largeFiles());
    EXPECT_EQ(store->largeFilesRevision(), 1);
}

TEST_F(PublishedState, SafetyFilterVisitSurvivesOnlyItsOwnTab) {
    using Tab = KestroStore::Tab;
    auto store = makeStore();
    store->setSafetyFilterVisitTab(Tab::appCaches);

    // Selecting the tab the visit belongs to keeps the visit; selecting devTools further down
    // clears it.
    store->setSelectedTab(Tab::appCaches);
    EXPECT_EQ(store->safetyFilterVisitTab(), Tab::appCaches);

    QSignalSpy cleared(store.get(), &KestroStore::safetyFilterVisitTabChanged);
    store->setSelectedTab(Tab::devTools);
    EXPECT_EQ(store->safetyFilterVisitTab(), std::nullopt);
    store->setSelectedTab(Tab::largeFiles);
    EXPECT_EQ(cleared.count(), 2);  // absent is assigned again, and observers hear it
}

TEST_F(PublishedState, SuiteInputsChangeOnlyWithAppsFoldersOrRestoredApps) {
    auto store = makeStore();
    QSignalSpy regroups(store.get(), &KestroStore::appSuiteInputsChanged);
    AppFolderPaths folders{{"/Applications"}, {"/Applications"}, {}, {}};

    store->setAppFolderPaths(folders);
    EXPECT_EQ(regroups.count(), 1);
    // Equal folder paths are not a change, so the count stays at 1, unlike the list setters, which
    // notify even for equal values.
    store->setAppFolderPaths(folders);
    EXPECT_EQ(regroups.count(), 1);
    // A drive name alone makes the paths differ, though no folder list changed.
    folders.driveNames["/Volumes/Drive/Applications"] = "Drive";
    store->setAppFolderPaths(folders);
    EXPECT_EQ(regroups.count(), 2);

    auto rows = store->lastScanRows();
    // Saved cache rows do not feed the suites; a saved app, added next, does.
    rows.cacheItems.push_back(cacheItem("npm", {"/tmp/npm"}));
    store->setLastScanRows(rows);
    EXPECT_EQ(regroups.count(), 2);
    rows.installedApps.push_back(app("Notes", "/Applications/Notes.app"));
    store->setLastScanRows(rows);
    EXPECT_EQ(regroups.count(), 3);

    // Assigning the live apps their own value still signals, taking the count from 3 to 4.
    store->setInstalledApps(store->installedApps());
    EXPECT_EQ(regroups.count(), 4);
}

TEST_F(PublishedState, EnrichingFollowsTheEnrichmentCount) {
    auto store = makeStore();
    store->setDeveloperEnrichmentCount(1);
    // The flag is derived from the count: true at 1, false again at 0.
    EXPECT_TRUE(store->isEnrichingDeveloper());
    store->setDeveloperEnrichmentCount(2);
    store->setDeveloperEnrichmentCount(0);
    EXPECT_FALSE(store->isEnrichingDeveloper());
}

TEST_F(PublishedState, LiveRowsConfirmSavedRowsWithoutPersistence) {
    auto store = makeStore(false);
    LastScanRows rows;
    rows.devTools = {devTool("npm", {"/home/u/.npm"}), devTool("cargo", {"/home/u/.cargo"})};
    rows.simulatorDevices = {device("A"), device("B")};
    store->setLastScanRows(rows);

    // Another key, but it shares a folder with the saved npm row.
    store->setDevTools({devTool("npm-cache", {"/home/u/.npm", "/home/u/.npm-global"})});
    // Reporting B as running confirms the saved device B, which leaves only A among the saved
    // rows.
    store->setRunningSimulatorDevices({device("B")});

    // Of the saved tools, npm is confirmed through the shared folder /home/u/.npm and leaves;
    // cargo shares none and stays.
    ASSERT_EQ(store->lastScanRows().devTools.size(), 1u);
    EXPECT_EQ(store->lastScanRows().devTools[0].definitionKey, "cargo");
    ASSERT_EQ(store->lastScanRows().simulatorDevices.size(), 1u);
    EXPECT_EQ(store->lastScanRows().simulatorDevices[0].id, "A");
    EXPECT_FALSE(store->unpublished().lastScanWriteTask);
    EXPECT_TRUE(store->unpublished().lastScanDirty.empty());
}

TEST_F(PublishedState, ListModelChangesRowsWithoutReset) {
    auto store = makeStore();
    auto* model = store->cacheItemModel();
    // The tester checks the model's signals against its contents as they change and aborts on a
    // mismatch.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setCacheItems({cacheItem("a", {"/tmp/a"}), cacheItem("b", {"/tmp/b"}), cacheItem("c", {"/tmp/c"})});
    ASSERT_EQ(model->rowCount(), 3);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    auto items = store->cacheItems();
    // Row b keeps its key and gains a folder, so the model reports row 1 as changed instead of
    // replacing it; two folders of 100 bytes give 200.
    items[1] = cacheItem("b", {"/tmp/b", "/tmp/b2"});
    store->setCacheItems(items);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model->data(model->index(1), StoreListModel::SizeBytesRole).toLongLong(), 200);

    store->setCacheItems({items[0], items[2]});
    EXPECT_EQ(removed.count(), 1);
    store->setCacheItems({items[0], cacheItem("d", {"/tmp/d"}), items[2]});
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->data(model->index(1), StoreListModel::RowIdRole).toString(), "def:d");
    EXPECT_EQ(resets.count(), 0);

    // The list goes from a, d, c to c, a. The rows that stay have swapped their order, which the
    // model answers with one reset.
    store->setCacheItems({items[2], items[0]});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->data(model->index(0), StoreListModel::RowIdRole).toString(), "def:c");

    // Arriving rows are inserted a run at a time, in place.
    inserted.clear();
    store->setCacheItems(
        {cacheItem("e", {"/tmp/e"}), cacheItem("f", {"/tmp/f"}), items[2], items[0], cacheItem("g", {"/tmp/g"})});
    // The runs are e with f ahead of c, and g after a: three rows arrive with two insert signals.
    EXPECT_EQ(inserted.count(), 2);
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->data(model->index(row), StoreListModel::RowIdRole).toString();
    EXPECT_EQ(shown, (QStringList{"def:e", "def:f", "def:c", "def:a", "def:g"}));
    EXPECT_EQ(resets.count(), 1);
}
