#include <algorithm>
#include <random>
#include <set>
#include <string_view>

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

namespace {

// Where each row of `now` stood in `before`, found by id: the plain version
// of the walk for lists whose ids are unique.
std::vector<int> previousRowsByID(const LargeFileRows& before, const LargeFileRows& now) {
    std::vector<int> previous;
    for (const auto& row : now) {
        const auto at = std::ranges::find(before, row.id, &LargeFile::id);
        previous.push_back(at == before.end() ? -1 : static_cast<int>(at - before.begin()));
    }
    return previous;
}

bool idsAreUnique(const LargeFileRows& rows) {
    std::set<std::string_view> ids;
    for (const auto& row : rows)
        if (!ids.insert(row.id).second) return false;
    return true;
}

// The same row, not only the same id: two rows may share one id.
bool sameRow(const LargeFile& a, const LargeFile& b) {
    return a.id == b.id && a.sizeBytes == b.sizeBytes;
}

template <typename Rows>
bool holdsRow(const Rows& rows, const LargeFile& file) {
    return std::ranges::any_of(rows, [&](const LargeFile& row) { return sameRow(row, file); });
}

}  // namespace

// The selection keeps a mark beside each listed row and a set of the ids no
// row carries; over random list changes and picks it must answer exactly
// what a plain set of ids answers, row by row. A few ids are carried by two
// rows of different sizes (standing apart in a sorted list), so that one
// row of an id leaves, arrives or is ticked while the other stays.
TEST_F(Selections, LargeFileMarksAnswerAsAPlainSetOfIdsThroughRandomChanges) {
    std::vector<LargeFile> pool;
    for (int k = 0; k < 14; ++k) pool.push_back(largeFile("/home/u/Movies/f" + std::to_string(k) + ".mov", 100 + k));
    for (const int k : {2, 5, 9}) pool.push_back(largeFile("/home/u/Movies/f" + std::to_string(k) + ".mov", 40 + k));
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto store = makeStore();
        auto& selection = store->largeFileSelection();
        IDSet expected;
        const auto someOfPool = [&] {
            std::vector<LargeFile> rows;
            for (const auto& file : pool)
                if (random() % 2) rows.push_back(file);
            return rows;
        };
        for (int step = 0; step < 40; ++step) {
            const auto listed = store->largeFiles().values();
            const auto before = listed;
            switch (random() % 11) {
            case 0: {  // a new list: some rows kept, some new, in any order
                auto rows = someOfPool();
                std::shuffle(rows.begin(), rows.end(), random);
                store->setLargeFiles(rows);
                break;
            }
            case 1: {  // rows added among the listed ones, order kept
                auto rows = listed;
                for (const auto& file : pool)
                    if (!holdsRow(rows, file) && random() % 3 == 0)
                        rows.insert(rows.begin() + static_cast<long>(random() % (rows.size() + 1)), file);
                store->setLargeFiles(rows);
                break;
            }
            case 2: {  // rows left out, order kept
                auto rows = listed;
                std::erase_if(rows, [&](const LargeFile&) { return random() % 3 == 0; });
                store->setLargeFiles(rows);
                break;
            }
            case 3: {  // rows cleared away where they stand
                std::vector<LargeFile> gone;
                for (const auto& file : listed)
                    if (random() % 3 == 0) gone.push_back(file);
                if (gone.empty()) break;
                store->removeClearedLargeFileRows(gone);
                for (const auto& file : gone) expected.erase(file.id);
                break;
            }
            case 4: {
                const auto& id = pool[random() % pool.size()].id;
                const bool pick = random() % 3 != 0;
                store->setLargeFileSelected(id, pick);
                pick ? void(expected.insert(id)) : void(expected.erase(id));
                break;
            }
            case 5: {
                std::vector<std::string> ids;
                for (const auto& file : pool)
                    if (random() % 2) ids.push_back(file.id);
                const bool pick = random() % 2;
                store->setAllLargeFilesSelected(pick, ids);
                for (const auto& id : ids) pick ? void(expected.insert(id)) : void(expected.erase(id));
                break;
            }
            case 6: {
                std::vector<int> rows;
                for (std::size_t row = 0; row < listed.size(); ++row)
                    if (random() % 2) rows.push_back(static_cast<int>(row));
                const bool pick = random() % 2;
                store->setLargeFileRowsSelected(pick, rows);
                for (const int row : rows)
                    pick ? void(expected.insert(listed[row].id)) : void(expected.erase(listed[row].id));
                break;
            }
            case 7: {
                IDSet ids;
                for (const auto& file : pool)
                    if (random() % 3 == 0) ids.insert(file.id);
                if (random() % 4 == 0) ids.insert("/home/u/never-listed.mov");
                selection.setIds(ids);
                expected = ids;
                break;
            }
            case 8:
                store->setLargeFiles({});
                break;
            case 9: {  // a scan's arrivals merged in where the list stands
                std::vector<LargeFile> arrivals;
                for (const auto& file : pool)
                    if (!holdsRow(listed, file) && random() % 3 == 0) arrivals.push_back(file);
                store->mergeLargeFileArrivals(arrivals);
                break;
            }
            case 10: {  // rows taken out where they stand, one of an id's two rows perhaps
                std::vector<LargeFile> gone;
                for (const auto& file : listed)
                    if (random() % 3 == 0) gone.push_back(file);
                store->eraseLargeFilesIf([&](const LargeFile& file) { return holdsRow(gone, file); });
                break;
            }
            }
            const auto& now = store->largeFiles();
            const auto previous = previousLargeFileRows(before, now);
            if (idsAreUnique(before) && idsAreUnique(now)) {
                EXPECT_EQ(previous, previousRowsByID(before, now)) << "step " << step;
            } else {
                ASSERT_EQ(previous.size(), now.size());
                for (std::size_t row = 0; row < now.size(); ++row) {
                    if (previous[row] < 0) continue;
                    EXPECT_EQ(before[static_cast<std::size_t>(previous[row])].id, now[row].id) << "step " << step;
                }
            }
            ASSERT_EQ(selection.ids(), expected) << "step " << step;
            EXPECT_EQ(selection.isEmpty(), expected.empty());
            for (std::size_t row = 0; row < now.size(); ++row)
                EXPECT_EQ(selection.isRowSelected(row), expected.contains(now[row].id)) << "step " << step;
            for (const auto& file : pool) EXPECT_EQ(selection.contains(file.id), expected.contains(file.id));
            std::vector<std::string> picked;
            for (const auto& file : store->selectedLargeFiles()) picked.push_back(file.id);
            std::vector<std::string> plain;
            for (const auto& file : now)
                if (expected.contains(file.id)) plain.push_back(file.id);
            EXPECT_EQ(picked, plain) << "step " << step;
        }
    }
}

// The marks' count of rows per id hash grows a small table at a time as a
// scan merges a long list in: one table of every row's hash moved all of
// them at once each time it grew.
TEST_F(Selections, ALongListsIdHashesAreCountedInSmallTables) {
    auto store = makeStore();
    constexpr int rows = 20'000;
    for (int from = 0; from < rows; from += 1000) {
        std::vector<LargeFile> arrivals;
        for (int k = from; k < from + 1000; ++k)
            arrivals.push_back(largeFile("/home/u/Movies/f" + std::to_string(k) + ".mov", 1000 + k % 97));
        store->mergeLargeFileArrivals(arrivals);
    }
    ASSERT_EQ(store->largeFiles().size(), static_cast<std::size_t>(rows));
    const auto largest = store->largeFileSelection().largestHashTable();
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, static_cast<std::size_t>(rows / 32));
    // A tick by place still marks its row.
    store->setLargeFileRowsSelected(true, std::vector<int>{0});
    EXPECT_TRUE(store->largeFileSelection().contains(store->largeFiles()[0].id));
}

// A scan's arrivals and rows taken out where they stand are counted by the
// id hashes the list keeps beside its rows, arrivals and leavers alone: the
// marks never hash or count every row again for such a change. Each id
// twice keeps a tick by place taking its twin along.
TEST_F(Selections, ChangesDescribedInPlaceAreCountedWithoutRecountingEveryRow) {
    auto store = makeStore();
    auto& selection = store->largeFileSelection();
    const auto recountsBefore = selection.recountsOfEveryRow();
    const auto path = [](int k) { return "/home/u/Movies/f" + std::to_string(k) + ".mov"; };
    for (int from = 0; from < 4000; from += 500) {
        std::vector<LargeFile> arrivals;
        // Each file twice, the twin far below it in the sorted list.
        for (int k = from; k < from + 500; ++k) {
            arrivals.push_back(largeFile(path(k), 100'000 + k));
            arrivals.push_back(largeFile(path(k), 1 + k));
        }
        store->mergeLargeFileArrivals(arrivals);
    }
    // One row of some ids leaves; the twin that stays is then alone.
    store->eraseLargeFilesIf([](const LargeFile& file) { return file.sizeBytes <= 1000 && file.sizeBytes % 2 == 0; });
    store->eraseLargeFilesIf([](const LargeFile&) { return false; });
    ASSERT_EQ(store->largeFiles().size(), 8000u - 500u);
    EXPECT_EQ(selection.recountsOfEveryRow(), recountsBefore);

    const auto& rows = store->largeFiles();
    const auto placeOf = [&](int64_t size) {
        const auto found = std::ranges::find(rows, size, &LargeFile::sizeBytes);
        return static_cast<int>(found - rows.begin());
    };
    struct Tick {
        int64_t size;
        std::size_t marked;
    };
    // A row with its twin still listed, a row whose twin left, each ticked.
    for (const auto& tick : {Tick{100'000 + 2, 2}, Tick{100'000 + 1, 1}, Tick{2000, 2}}) {
        SCOPED_TRACE(tick.size);
        selection.setIds({});
        const int at = placeOf(tick.size);
        ASSERT_LT(static_cast<std::size_t>(at), rows.size());
        store->setLargeFileRowsSelected(true, std::vector<int>{at});
        std::size_t marked = 0;
        for (std::size_t row = 0; row < rows.size(); ++row) marked += selection.isRowSelected(row) ? 1 : 0;
        EXPECT_EQ(marked, tick.marked);
    }
    EXPECT_EQ(selection.recountsOfEveryRow(), recountsBefore);
}

// A change its author describes by places removed and inserted gives each
// row its place before; a description that does not fit the lengths gives
// nothing.
TEST_F(Selections, DescribedListChangesGiveEachRowItsPlaceBefore) {
    struct Case {
        std::size_t before;
        std::size_t now;
        std::vector<std::size_t> removed;
        std::vector<std::size_t> inserted;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {3, 3, {}, {}, {0, 1, 2}},    {4, 2, {0, 2}, {}, {1, 3}},
        {4, 2, {2, 3}, {}, {0, 1}},   {2, 4, {}, {0, 3}, {-1, 0, 1, -1}},
        {3, 3, {1}, {0}, {-1, 0, 2}}, {0, 2, {}, {0, 1}, {-1, -1}},
        {3, 3, {0}, {}, {}},          {2, 1, {0, 1, 2}, {}, {}},
    };
    // One vector written case after case: nothing of the last case stays.
    std::vector<int> previous{7, 7, 7, 7, 7};
    for (const auto& test : cases) {
        previousLargeFileRows(test.before, test.now, test.removed, test.inserted, previous);
        EXPECT_EQ(previous, test.expected);
    }
}
