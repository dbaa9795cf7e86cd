#include "StoreFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class Selections : public StoreTest {};

}  // namespace

TEST_F(Selections, SelectingNeedsACurrentRowDeselectingNeverSearches) {
    auto store = makeStore();
    store->setCacheItems({cacheItem("npm", {"/tmp/npm"}), cacheItem("yarn", {"/tmp/yarn"})});
    store->setDevTools({devTool("cargo", {"/tmp/cargo"})});
    store->setSimulatorDevices({device("UDID-1")});
    store->setSimulatorRuntimes({runtime("runtime-1")});
    auto& selection = store->scanSelection();
    QSignalSpy cacheChanges(&selection, &ScanSelection::cacheIDsChanged);
    QSignalSpy storeChanges(store.get(), &KestroStore::cacheItemsChanged);

    store->setCacheSelected("def:npm", true);
    store->setCacheSelected("def:gone", true);
    store->setCacheSelected("def:never-selected", false);
    EXPECT_EQ(selection.cacheIDs(), (IDSet{"def:npm"}));

    store->setAllCachesSelected(true, {"def:yarn", "def:stale"});
    EXPECT_EQ(selection.cacheIDs(), (IDSet{"def:npm", "def:yarn"}));
    selection.setCacheIDs({"def:npm", "def:stale"});
    store->setAllCachesSelected(false, {"def:npm", "def:stale"});
    EXPECT_TRUE(selection.cacheIDs().empty());
    EXPECT_EQ(storeChanges.count(), 0);  // ticking rows never publishes on the store

    const auto toolID = store->devTools()[0].id;
    store->setDevToolSelected(toolID, true);
    store->setDevToolSelected("dev:gone:/x", true);
    store->setSimulatorDeviceSelected("UDID-1", true);
    store->setSimulatorDeviceSelected("UDID-2", true);
    store->setSimulatorRuntimeSelected("runtime-1", true);
    store->setSimulatorRuntimeSelected("runtime-2", true);
    EXPECT_EQ(selection.devToolIDs(), (IDSet{toolID}));
    EXPECT_EQ(selection.simulatorIDs(), (IDSet{"UDID-1"}));
    EXPECT_EQ(selection.simulatorRuntimeIDs(), (IDSet{"runtime-1"}));

    QSignalSpy cleared(&selection, &ScanSelection::artifactIDsChanged);
    selection.removeAll();
    EXPECT_TRUE(selection.devToolIDs().empty() && selection.simulatorIDs().empty() &&
                selection.simulatorRuntimeIDs().empty());
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(Selections, ProjectArtifactsByIndexOrByID) {
    auto store = makeStore();
    auto first = project("/work/app", {"node_modules", ".next"});
    auto twin = project("/work/app", {"node_modules"});
    store->setProjectGroups({first, twin});
    auto& selection = store->scanSelection();

    EXPECT_EQ(store->projectArtifactIndices("/work/app", "/work/app/node_modules"), std::pair(0, 0));
    EXPECT_EQ(store->projectArtifactIndices("/work/app", "/work/app/.next"), std::pair(0, 1));
    EXPECT_EQ(store->projectArtifactIndices("/work/other", "/work/app/.next"), std::nullopt);
    EXPECT_EQ(store->projectArtifactIndices("/work/app", "/work/app/target"), std::nullopt);

    for (auto [group, artifact] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {1, 1}})
        store->setProjectArtifactSelected(group, artifact, true);
    EXPECT_TRUE(selection.artifactIDs().empty());

    store->setProjectArtifactSelected("/work/app", "/work/app/.next", true);
    store->setProjectArtifactSelected("/work/app", "/work/app/missing", true);
    EXPECT_EQ(selection.artifactIDs(), (IDSet{"/work/app/.next"}));
    store->setProjectArtifactSelected(0, 1, false);
    EXPECT_TRUE(selection.artifactIDs().empty());
}

TEST_F(Selections, DuplicateIndexObjectPublishesOnlyRealChanges) {
    auto store = makeStore();
    auto& duplicates = store->largeFileDuplicates();
    QSignalSpy indexes(&duplicates, &LargeFileDuplicateIndex::indexChanged);

    duplicates.removeFiles({"a"});
    EXPECT_EQ(indexes.count(), 0);

    const DuplicateIndex found({DuplicateGroup{"g", {"a", "b", "c"}, 100}});
    duplicates.beginChecking();
    EXPECT_TRUE(duplicates.isChecking());
    duplicates.finish(found);
    EXPECT_FALSE(duplicates.isChecking());
    EXPECT_EQ(duplicates.index(), found);
    const int afterFinish = indexes.count();

    duplicates.removeFiles({});
    EXPECT_EQ(indexes.count(), afterFinish);
    duplicates.removeFiles({"a"});
    EXPECT_EQ(duplicates.index().groups().at(0).fileIDs, (std::vector<std::string>{"b", "c"}));

    duplicates.beginChecking();
    duplicates.cancelChecking();
    EXPECT_TRUE(duplicates.index().isEmpty());
    EXPECT_FALSE(duplicates.isChecking());
}
