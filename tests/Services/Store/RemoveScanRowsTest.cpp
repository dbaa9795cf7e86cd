/*
 * Checks what a removal of folders does to a store's scan rows. The tests fill the lists, call
 * removeScanRows with either a predicate over paths or a GoneTest, and then read the lists, the
 * saved rows and the models. A row loses the places that are gone; cache rows, project groups and
 * simulator devices leave once no place is left, while a developer tool stays listed as
 * undetected. The last two tests also read the GoneTest's own count of paths read, to check that
 * rows out of reach are passed over by their hashes.
 */
#include "StoreFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Services/Store/ListRows.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class RemoveScanRows : public StoreTest {};

// Makes a test for a folder and what lies below it. The added slash keeps siblings out: for
// /trash/app, /trash/app/App.app matches and /trash/app-helper does not. The folder is captured by
// value, so the test outlives the argument.
auto under(const std::string& folder) {
    return [folder](const std::filesystem::path& url) {
        const auto path = url.string();
        return path == folder || path.starts_with(folder + "/");
    };
}

// What a list model shows: each row's id and size.
std::vector<std::pair<std::string, qint64>> shown(StoreListModel* model) {
    std::vector<std::pair<std::string, qint64>> rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.emplace_back(model->data(model->index(row), StoreListModel::RowIdRole).toString().toStdString(),
                          model->data(model->index(row), StoreListModel::SizeBytesRole).toLongLong());
    return rows;
}

// The size each kind of row is shown with.
int64_t shownSize(const CacheItem& row) {
    return row.sizeBytes();
}
int64_t shownSize(const DevTool& row) {
    return row.sizeBytes;
}
int64_t shownSize(const ProjectGroup& row) {
    return row.totalBytes();
}
// A device with no known size counts as 0, the value its model row must show too.
int64_t shownSize(const SimulatorDevice& row) {
    return row.sizeOnDisk.value_or(0);
}

template <typename Row>
std::vector<std::pair<std::string, qint64>> expected(const std::vector<Row>& rows) {
    std::vector<std::pair<std::string, qint64>> result;
    for (const auto& row : rows) result.emplace_back(rowID(row), shownSize(row));
    return result;
}

}  // namespace

TEST_F(RemoveScanRows, TrimsRowsOfSeveralPlacesAndDropsEmptiedOnes) {
    auto store = makeStore();
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    // A tester on each model makes a wrong insert, remove or change signal fatal while the removal
    // runs, not only in the final comparison.
    for (auto* model :
         {store->cacheItemModel(), store->devToolModel(), store->projectGroupModel(), store->simulatorDeviceModel()})
        testers.push_back(
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    // One row with two of three places gone, and one whose only place is gone: the first is
    // trimmed, the second leaves.
    const auto keyed = cacheItem("npm", {"/gone/a", "/keep/b", "/gone/c"});
    const auto pathOnly = pathItem("/gone/d");
    const auto tool = devTool("cargo", {"/gone/cargo", "/keep/cargo"});
    store->setCacheItems({keyed, pathOnly});
    store->setDevTools({tool, devTool("pip", {"/gone/pip"})});
    store->setProjectGroups({project("/keep/app", {"node_modules"}), project("/gone/site", {"node_modules"})});
    store->setSimulatorDevices({device("1", "/gone/dev"), device("2", "/keep/dev")});
    store->setDevToolRepoStatusByPath(
        {{"/gone/repo", GitWorktreeStatus::clean}, {"/keep/repo", GitWorktreeStatus::dirty}});
    store->unpublished().stagedGeneralCacheItems = {pathOnly};
    // Both tools are selected by their present ids, which the removal makes outdated.
    store->scanSelection().setDevToolIDs({tool.id, store->devTools()[1].id});
    // Read before the removal, so that one pass over several cache rows can be shown to raise the
    // revision once.
    const auto revision = store->cacheItemsRevision();

    store->removeScanRows(under("/gone"));

    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].id(), keyed.id());
    EXPECT_EQ(store->cacheItems()[0].paths(), (std::vector<std::filesystem::path>{"/keep/b"}));
    EXPECT_TRUE(store->unpublished().stagedGeneralCacheItems.empty());

    ASSERT_EQ(store->devTools().size(), 2u);
    const auto& trimmed = store->devTools()[0];
    EXPECT_EQ(trimmed.paths, (std::vector<std::filesystem::path>{"/keep/cargo"}));
    EXPECT_EQ(trimmed.sizeBytes, 10);
    // The id contains the folders, so trimming one gives the tool a new id, and a selection by the
    // old id can no longer match.
    EXPECT_EQ(trimmed.id, "dev:cargo:/keep/cargo");
    EXPECT_TRUE(trimmed.isDetected);
    EXPECT_FALSE(trimmed.isSelected);
    // pip lost its only folder: the row stays, but undetected and with size 0.
    const auto& emptied = store->devTools()[1];
    EXPECT_FALSE(emptied.isDetected);
    EXPECT_EQ(emptied.sizeBytes, 0);
    EXPECT_EQ(store->scanSelection().devToolIDs(), IDSet{});  // neither old id survives

    ASSERT_EQ(store->projectGroups().size(), 1u);
    EXPECT_EQ(store->projectGroups()[0].id(), "/keep/app");
    ASSERT_EQ(store->simulatorDevices().size(), 1u);
    EXPECT_EQ(store->simulatorDevices()[0].id, "2");
    EXPECT_EQ(store->devToolRepoStatusByPath(),
              (KestroStore::RepoStatusByPath{{"/keep/repo", GitWorktreeStatus::dirty}}));
    EXPECT_EQ(store->cacheItemsRevision(), revision + 1);

    // The screens' models follow the lists row for row.
    EXPECT_EQ(shown(store->cacheItemModel()), expected(store->cacheItems()));
    EXPECT_EQ(shown(store->devToolModel()), expected(store->devTools()));
    EXPECT_EQ(shown(store->projectGroupModel()), expected(store->projectGroups()));
    EXPECT_EQ(shown(store->simulatorDeviceModel()), expected(store->simulatorDevices()));
}

TEST_F(RemoveScanRows, RowsTrimmedWhereTheyStandLeaveEveryOtherCopyAsItWas) {
    auto store = makeStore();
    QAbstractItemModelTester tester(store->cacheItemModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->setCacheItems({cacheItem("npm", {"/gone/a", "/keep/b"}), cacheItem("pip", {"/gone/c", "/keep/d"})});
    // A copy held outside the store, as a pending save or a sheet holds one.
    const auto outside = store->cacheItems()[1];

    store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({"/gone/a", "/gone/c"}));

    ASSERT_EQ(store->cacheItems().size(), 2u);
    EXPECT_EQ(store->cacheItems()[0].paths(), (std::vector<std::filesystem::path>{"/keep/b"}));
    EXPECT_EQ(store->cacheItems()[1].paths(), (std::vector<std::filesystem::path>{"/keep/d"}));
    // The row keeps one of its two places, so 100 of its 200 bytes.
    EXPECT_EQ(store->cacheItems()[0].sizeBytes(), 100);
    // The copy must still show both places: trimming a row where it stands may not reach rows
    // copied from it.
    EXPECT_EQ(outside.paths(), (std::vector<std::filesystem::path>{"/gone/c", "/keep/d"}));
    EXPECT_EQ(outside.sizeBytes(), 200);
    EXPECT_EQ(shown(store->cacheItemModel()), expected(store->cacheItems()));
}

TEST_F(RemoveScanRows, RestoredRowsTrimmedByTheirKeysAreNotParsed) {
    // Rows read back from the last scan keep their folders as text; a
    // cleanup's pass over every row must not parse them all.
    auto store = makeStore();
    // A row built from text: each location starts unparsed, and the standardized paths are handed
    // over beside it, so the removal can compare text alone.
    const auto restored = [&](const std::string& key, const std::vector<std::string>& folders) {
        std::vector<CacheLocation> locations;
        for (const auto& folder : folders) locations.push_back({PathText(folder), 100, Date{}, "Caches"});
        return CacheItem::restoring(key, std::move(locations), folders, "App " + key, safety(),
                                    ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::unknown);
    };
    store->setCacheItems({restored("npm", {"/gone/a", "/keep/b"}), restored("pip", {"/keep/c"})});

    store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({"/gone/a"}));

    ASSERT_EQ(store->cacheItems().size(), 2u);
    EXPECT_EQ(store->cacheItems()[0].standardizedPaths(), std::vector<std::string>{"/keep/b"});
    for (const auto& item : store->cacheItems())
        for (const auto& location : item.locations()) EXPECT_FALSE(location.path.isParsed()) << location.path.native();
}

TEST_F(RemoveScanRows, SiblingsWithAPrefixNameStayAndSavedRowsFollow) {
    auto store = makeStore();
    LastScanRows saved;
    // The two names differ only after a shared prefix: /trash/app goes, /trash/app-helper stays,
    // as does the saved leftover below it.
    saved.cacheItems = {cacheItem("old", {"/trash/app", "/trash/app-helper"})};
    saved.installedApps = {app("App", "/trash/app/App.app")};
    saved.orphanLeftovers = {leftover("/trash/app-helper/prefs")};
    store->setLastScanRows(saved);
    // The saved rows change where they stand: still published once, and
    // the saved apps' leaving still reaches the suites.
    QSignalSpy published(store.get(), &KestroStore::lastScanRowsChanged);
    QSignalSpy suites(store.get(), &KestroStore::appSuiteInputsChanged);

    store->removeScanRows(under("/trash/app"));

    ASSERT_EQ(store->lastScanRows().cacheItems.size(), 1u);
    EXPECT_EQ(store->lastScanRows().cacheItems[0].paths(), (std::vector<std::filesystem::path>{"/trash/app-helper"}));
    EXPECT_TRUE(store->lastScanRows().installedApps.empty());
    EXPECT_EQ(store->lastScanRows().orphanLeftovers.size(), 1u);
    EXPECT_EQ(published.count(), 1);
    EXPECT_GE(suites.count(), 1);

    // A removal below none of them leaves them unpublished.
    store->removeScanRows(under("/elsewhere"));
    EXPECT_EQ(published.count(), 1);
}

TEST_F(RemoveScanRows, SafeRecoverableBytesAreRepublishedOnlyAfterACompletedScan) {
    auto store = makeStore();
    // 300 bytes per folder, so the row is worth 600 before the removal and 300 after it. The clean
    // git status lets it count as safe.
    auto safeItem = cacheItem("npm", {"/keep/npm", "/gone/npm"}, 300);
    safeItem.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({safeItem});

    // The folder really goes here, but no scan has completed, so neither the property nor the
    // stored default gets a number.
    store->removeScanRows(under("/gone"));
    EXPECT_EQ(store->lastScanSafeRecoverableBytes(), std::nullopt);
    EXPECT_EQ(defaults->object("lastScanSafeRecoverableBytes"), std::nullopt);

    store->setLastScanCompletedAt(Date{});
    // Nothing is left to remove, and the sum is still published: the one remaining folder, 300
    // bytes.
    store->removeScanRows(under("/gone"));
    EXPECT_EQ(store->lastScanSafeRecoverableBytes(), 300);
    EXPECT_EQ(defaults->integerValue("lastScanSafeRecoverableBytes"), 300);
}

TEST_F(RemoveScanRows, SafeSummaryCountsEachSafeFolderOnce) {
    auto store = makeStore();
    auto cache = cacheItem("shared", {"/x/shared", "/x/cache-only"}, 100);
    cache.gitStatus = GitWorktreeStatus::clean;
    // A medium-level row must stay out of the sum; its 1000 bytes would show at once if it were
    // counted.
    auto unsafeCache = cacheItem("medium", {"/x/medium"}, 1000);
    unsafeCache.gitStatus = GitWorktreeStatus::clean;
    unsafeCache.safetyInfo.level = SafetyLevel::medium;
    // Shares /x/shared with the cache row, so that folder's bytes could be counted twice.
    auto tool = devTool("tool", {"/x/shared", "/x/tool"}, 10);
    auto group = project("/x/app", {"node_modules"});
    group.artifacts[0].safetyInfo = safety();
    group.artifacts[0].gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({cache, unsafeCache});
    store->setDevTools({tool});
    store->setProjectGroups({group});

    // The tool's folders have no clean git status yet: it does not count.
    EXPECT_EQ(store->safeCleanupSummary(), (SafeCleanupSummary{200, 0, 50}));

    store->setDevToolRepoStatusByPath({{"/x/shared", GitWorktreeStatus::clean}, {"/x/tool", GitWorktreeStatus::clean}});
    // With clean folders the tool counts both of its own, 2 × 10 = 20, and takes /x/shared over
    // from the cache row, which falls from 2 × 100 = 200 to 100. The artefact's 50 is unaffected.
    EXPECT_EQ(store->safeCleanupSummary(), (SafeCleanupSummary{100, 20, 50}));
}

// A removal among many junk rows reads the paths of the rows it may take
// alone: every other row is told by the hashes of its places and of the
// folders above them, so the pass does not read every row's folders.
TEST_F(RemoveScanRows, ARemovalReadsThePathsOfOnlyTheJunkRowsItMayTake) {
    constexpr int rowCount = 2'000;
    const auto folder = [](int row) { return "/h/Library/Caches/app" + std::to_string(row); };
    struct Case {
        std::vector<std::string> gone;
        std::size_t rowsLeft;
        std::vector<std::string> placesOfRow7;
    };
    // In the third case row 7 loses b, row 8 leaves because its parent folder goes, and row 9
    // stays whole, since /a/deeper lies inside its place and not above it. That leaves 1,999 rows.
    // The fourth names a mere text prefix of the folders, so no row is touched.
    const Case cases[] = {
        {{folder(7) + "/a"}, rowCount, {folder(7) + "/b"}},
        {{folder(7)}, rowCount - 1, {}},
        {{folder(7) + "/b", folder(8), folder(9) + "/a/deeper"}, rowCount - 1, {folder(7) + "/a"}},
        {{"/h/Library/Caches/app"}, rowCount, {folder(7) + "/a", folder(7) + "/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone.front());
        auto store = makeStore();
        std::vector<CacheItem> rows;
        for (int row = 0; row < rowCount; ++row)
            rows.push_back(cacheItem("app" + std::to_string(row), {folder(row) + "/a", folder(row) + "/b"}));
        store->setCacheItems(rows);

        // The test object is kept in a variable because it counts the paths it reads during the
        // pass.
        const auto gone = KestroStore::GoneTest::atOrBelowStandardizedPaths({c.gone.begin(), c.gone.end()});
        store->removeScanRows(gone);

        EXPECT_EQ(store->cacheItems().size(), c.rowsLeft);
        std::vector<std::string> placesOfRow7;
        for (const auto& item : store->cacheItems())
            if (item.id() == rows[7].id()) placesOfRow7 = item.standardizedPaths();
        EXPECT_EQ(placesOfRow7, c.placesOfRow7);
        // The limit is 4,000 / 50 = 80 reads, far below one for every place but more than the few
        // rows really hit.
        EXPECT_LT(gone.pathsRead(), std::size_t{2 * rowCount / 50}) << "of " << 2 * rowCount << " places";
    }
}

// The same for the developer-tool and artefact rows: each is told by the
// hashes it keeps of its places and of the folders above them. A row made
// without them, or whose places changed since, is read, and goes or stays
// all the same.
TEST_F(RemoveScanRows, ARemovalReadsThePathsOfOnlyTheToolAndArtefactRowsItMayTake) {
    constexpr int rowCount = 1'000;
    const auto tool = [](int row) { return "/h/.tools/t" + std::to_string(row); };
    const auto root = [](int row) { return "/h/code/p" + std::to_string(row); };
    using Paths = std::vector<std::string>;
    struct Case {
        Paths gone;
        Paths placesOfTool7;
        std::size_t groupsLeft;
        Paths placesOfGroup7;
    };
    // Tools and groups are hit by turns. In the third case tool 7 loses both places through its
    // parent folder yet stays listed, group 7 keeps node_modules, and group 8 keeps everything,
    // since .cache lies below its place. The fourth case names text prefixes only and removes
    // nothing.
    const Case cases[] = {
        {{tool(7) + "/a"}, {tool(7) + "/b"}, rowCount, {root(7) + "/build", root(7) + "/node_modules"}},
        {{root(7)}, {tool(7) + "/a", tool(7) + "/b"}, rowCount - 1, {}},
        {{root(7) + "/build", tool(7), root(8) + "/node_modules/.cache"}, {}, rowCount, {root(7) + "/node_modules"}},
        {{"/h/code/p", "/h/.tools/t"},
         {tool(7) + "/a", tool(7) + "/b"},
         rowCount,
         {root(7) + "/build", root(7) + "/node_modules"}},
    };
    // A tool's id follows its folders, so it is found by its key.
    const auto placesOfTool = [](const std::vector<DevTool>& rows, const std::string& key) {
        // An absent tool and a tool without folders both give an empty list here; the check on the
        // number of tools tells them apart.
        for (const auto& row : rows)
            if (row.definitionKey == key) return row.standardizedPaths;
        return Paths{};
    };
    const auto placesOfGroup = [](const std::vector<ProjectGroup>& rows, const std::string& id) {
        Paths paths;
        for (const auto& row : rows)
            if (row.id() == id)
                for (const auto& artifact : row.artifacts) paths.push_back(artifact.path.string());
        return paths;
    };
    // Both rounds expect the same rows; only the number of paths read may differ.
    for (const bool hashed : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.gone.front() + (hashed ? " (hashed rows)" : " (rows without hashes)"));
            auto store = makeStore();
            std::vector<DevTool> tools;
            std::vector<ProjectGroup> groups;
            for (int row = 0; row < rowCount; ++row) {
                tools.push_back(devTool("tool" + std::to_string(row), {tool(row) + "/a", tool(row) + "/b"}));
                groups.push_back(project(root(row), {"build", "node_modules"}));
                if (!hashed) {
                    tools.back().placeHashes = {};
                    groups.back().artifactPlaceHashes = {};
                }
            }
            // A group whose artefacts changed since its hashes were made
            // is read.
            groups[9].artifacts.pop_back();
            store->setDevTools(tools);
            store->setProjectGroups(groups);

            const auto gone = KestroStore::GoneTest::atOrBelowStandardizedPaths({c.gone.begin(), c.gone.end()});
            store->removeScanRows(gone);

            EXPECT_EQ(store->devTools().size(), std::size_t{rowCount}) << "a tool stays listed without folders";
            EXPECT_EQ(placesOfTool(store->devTools(), "tool7"), c.placesOfTool7);
            EXPECT_EQ(store->projectGroups().size(), c.groupsLeft);
            EXPECT_EQ(placesOfGroup(store->projectGroups(), groups[7].id()), c.placesOfGroup7);
            // In the hashed round group 9 still has hashes for two artefacts but holds only build,
            // which must come through the removal.
            EXPECT_EQ(placesOfGroup(store->projectGroups(), groups[9].id()), Paths{root(9) + "/build"});
            // Two places for each of 1,000 tools and 1,000 groups make 4,000, which limits hashed
            // rows to fewer than 80 reads. Without hashes at least 3,999 are read, one less
            // because group 9 lost an artefact.
            const std::size_t places = 4 * rowCount;
            if (hashed)
                EXPECT_LT(gone.pathsRead(), places / 50) << "of " << places << " places";
            else
                EXPECT_GE(gone.pathsRead(), places - 1) << "a row without hashes is read";
        }
    }
}
