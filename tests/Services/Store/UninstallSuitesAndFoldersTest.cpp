/*
 * Covers two reactions of the store: grouping apps of one maker into suites after a burst of
 * changes, and scanning apps again when the application folders change. Signature reading and the
 * app scan are replaced by counters, so tests can check how often each was asked for. Time moves
 * only through the fixture's timers: a test advances them, then pumps until an expected effect
 * appears, or settles before checking that nothing happened.
 */
#include <QSignalSpy>

#include "Services/Store/AppFolderAdding.h"
#include "UninstallStoreFixture.h"

namespace vantorel::testing {
namespace {

using Answer = std::optional<std::optional<std::string>>;

// Keeps what an adding answers once it is done.
QCoro::Task<> keep(QCoro::Task<std::optional<std::string>> adding, Answer* answer) {
    *answer = co_await adding;
}

// Supplies the two counters and the fake signatures; the drive, sizing and folder set-up comes
// from the base fixture.
class SuitesAndFoldersTest : public UninstallStoreTest {
protected:
    KestroStore::Dependencies suiteDependencies() {
        auto dependencies = uninstallDependencies();
        dependencies.appTeamIDReader = [this](const std::filesystem::path& bundle) -> std::optional<std::string> {
            // Counted before the answer is chosen, so reads that find no team are included.
            ++teamReads[bundle.filename().string()];
            // The folder name decides the signature: bundles in "Indie" have no team, and those
            // elsewhere share one, which lets the apps in "Maker" form a suite.
            if (bundle.parent_path().filename() == "Indie") return std::nullopt;
            return "ABCDE12345";
        };
        // Stands in for the real app scan and finishes at once, so a rescan shows up purely as a
        // higher count.
        dependencies.scanStepRunners[ScanStep::apps] = [this](KestroStore&, bool, std::stop_token) -> QCoro::Task<> {
            ++appScans;
            co_return;
        };
        return dependencies;
    }
    std::map<std::string, int> teamReads;
    int appScans = 0;
};

// Each change restarts a quarter-second wait, so several changes in a row cost one round of
// signature reading.
TEST_F(SuitesAndFoldersTest, ABurstOfChangesGroupsOnceAQuarterSecondAfterTheLast) {
    const auto apps = home.roots().applications;
    const auto first = installed(apps / "Maker", "Writer", "com.maker.writer");
    const auto second = installed(apps / "Maker", "Painter", "com.maker.painter");
    const auto alone = installed(apps / "Indie", "Alone", "com.indie.alone");
    const auto buddy = installed(apps / "Indie", "Buddy", "com.indie.buddy");
    auto store = makeStore(suiteDependencies());
    QSignalSpy published(store.get(), &KestroStore::appSuiteGroupsChanged);

    store->setAppFolderPaths({{apps.string()}, {apps.string()}, {}, {}});
    timers->advance(0.1);
    store->setInstalledApps({first, second, alone, buddy});
    // By now 0.34 seconds have passed since the first change but 0.24 since the second. A wait
    // that was not restarted would already have run out.
    timers->advance(0.24);
    settle();
    EXPECT_TRUE(teamReads.empty()) << "still waiting for the burst to end";
    // Brings the time since the last change to 0.26 seconds, just past the quarter second.
    timers->advance(0.02);
    ASSERT_TRUE(pump([&] { return published.count() == 1; }));
    ASSERT_EQ(store->appSuiteGroups().size(), 1u);
    EXPECT_EQ(store->appSuiteGroups()[0].name, "Maker");
    // Buddy is missing because Alone, read first in the same folder, has no team, so no suite can
    // come of that folder.
    EXPECT_EQ(teamReads, (std::map<std::string, int>{{"Alone.app", 1}, {"Painter.app", 1}, {"Writer.app", 1}}))
        << "an unsigned first member ends its folder's reading";

    store->setInstalledApps({buddy, alone, second, first});
    timers->advance(1);
    settle();
    EXPECT_EQ(published.count(), 1) << "the same apps in another order group nothing";

    // Asking about one member brings in its whole suite: Painter alone yields both Maker apps.
    const auto context = store->suiteContext({second.id()});
    EXPECT_EQ(context.groups, store->appSuiteGroups());
    EXPECT_EQ(context.apps.size(), 2u);

    // Removing both Maker apps leaves no group. The empty result has to be published too, or views
    // would go on showing the old suite.
    store->setInstalledApps({alone, buddy});
    timers->advance(0.26);
    ASSERT_TRUE(pump([&] { return published.count() == 2; })) << "the last suite gone is published";
    EXPECT_TRUE(store->appSuiteGroups().empty());
    EXPECT_EQ(teamReads["Alone.app"], 1) << "an unsigned bundle is read once";
}

// A mounted drive matters only if it brings an Applications folder. "Photos" does not and "Stick"
// does, so two mount changes lead to one scan.
TEST_F(SuitesAndFoldersTest, OnlyAChangeOfTheApplicationFoldersRescansApps) {
    writeMountTable({});
    auto store = makeStore(suiteDependencies());
    store->startWatchingAppFolderDrives();
    // The first set of roots must be in place before a drive appears; later changes are compared
    // with it.
    ASSERT_TRUE(pump([&] { return !store->unpublished().lastAppFolderRoots.empty(); }));
    // Marks apps as already scanned, since a folder change before any scan starts none, as the
    // next test shows.
    store->setHasCompletedInstalledAppsScan(true);

    std::filesystem::create_directories(home.roots().volumes / "Photos");
    writeMountTable({{home.roots().volumes / "Photos"}});
    store->driveMountsChanged();
    // There is no event to wait for when nothing should happen, so pending work is drained before
    // the count is read.
    settle();
    EXPECT_EQ(appScans, 0) << "a drive without an Applications folder changes no root";

    std::filesystem::create_directories(home.roots().volumes / "Stick/Applications");
    writeMountTable({{home.roots().volumes / "Photos"}, {home.roots().volumes / "Stick"}});
    store->driveMountsChanged();
    ASSERT_TRUE(pump([&] { return appScans == 1; }));
    EXPECT_EQ(store->unpublished().lastAppFolderRoots.back(), (home.roots().volumes / "Stick/Applications").string());
}

// Follows one refused and one accepted folder. A refusal must leave no file and send no notice.
TEST_F(SuitesAndFoldersTest, AddingAFolderTellsTheAgentOnceAndRescansOnlyScannedApps) {
    auto store = makeStore(suiteDependencies());
    const auto pickedFile = AppFolders::pickedFoldersFile(places().handoffRoot);

    // Two layers of optional: an empty outer one means the adding is still under way, an empty
    // inner one means it was accepted, and a text is the reason for refusal.
    Answer answer;
    auto refused = keep(AppFolderAdding::add(home.home(), *store), &answer);
    ASSERT_TRUE(pump([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "Choose the folder that holds your apps, not your home folder or a whole drive.");
    EXPECT_FALSE(std::filesystem::exists(pickedFile));
    EXPECT_EQ(foldersChangedPosts, 0);

    // Without the reset, the wait below would end at once on the first answer.
    answer.reset();
    const auto games = home.makeFolder("Games");
    auto added = keep(AppFolderAdding::add(games, *store), &answer);
    ASSERT_TRUE(pump([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(pickedFile));
    EXPECT_EQ(foldersChangedPosts, 1);
    settle();
    EXPECT_EQ(appScans, 0) << "no apps were listed in this run yet";

    // A scan that is still under way is enough for a folder change to start another, because the
    // running one may have passed the new folder by.
    store->setIsScanningInstalledApps(true);
    store->appFoldersChanged();
    ASSERT_TRUE(pump([&] { return appScans == 1; }));
    // One notice from the adding and one from the direct call; the refused folder added none.
    EXPECT_EQ(foldersChangedPosts, 2);
}

}  // namespace
}  // namespace vantorel::testing
