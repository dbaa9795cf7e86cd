/*
 * Drives a DevToolsViewModel over a real store, without any QML, and checks the rows, ticks,
 * chips, menus and placeholders it derives. Tests publish lists, git states or settings, act on
 * rows by key, and then read back the rows, the store's selection or the signals the row model
 * sent. Filter and order live in the user defaults, ticks in the store's selection, and expansion
 * in the view model itself. Several tests compare a model changed step by step with one made
 * afresh over the same store, so that updates in place cannot drift from a full build.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "Platform/UserDefaults.h"
#include "Services/Store/StoreFixture.h"
#include "Utilities/StandardizedPath.h"
#include "Views/DevTools/DevToolsViewModel.h"

namespace vantorel::DevTools {
namespace {

using vantorel::testing::StoreTest;
using Kind = DevToolsListModel::Kind;

// Members are destroyed in reverse order, tester, model, then store, so the model does not outlive
// the store it reads. Keep the declarations in that order when adding to them.
class DevToolsViewModelTest : public StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        model.setStore(store.get());
        // The tester listens to the row model for the whole test and in Fatal mode aborts the run
        // on an inconsistent insert, remove or index. Tests that never look at signals are covered
        // by it as well.
        tester = std::make_unique<QAbstractItemModelTester>(model.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        // The tester goes first so that it does not check the row changes that detaching may
        // cause. The store is detached while it is still alive, since members are destroyed only
        // after TearDown.
        tester.reset();
        model.setStore(nullptr);
    }

    // Without folders the tool gets the one path .cache/name in the temporary home. A test that
    // needs several git states on one row passes its own list, as the pending metadata test does
    // with a and b.
    DevTool tool(const std::string& name, SafetyLevel level, int64_t bytes,
                 std::vector<std::string> folders = {}) const {
        std::vector<std::filesystem::path> paths;
        if (folders.empty()) folders = {".cache/" + name};
        for (const auto& folder : folders) paths.push_back(home.path(folder));
        return DevTool::make(name, name, paths, bytes, {}, Date{}, false, true, SafetyInfo{level, name, "", "", {}},
                             ReinstallSafetyStatus::notApplicable);
    }

    ProjectGroup group(const std::string& name, std::vector<std::pair<std::string, SafetyLevel>> folders) const {
        ProjectGroup made;
        made.displayName = name;
        made.rootPath = home.path("Projects/" + name);
        int64_t size = 1000;
        for (const auto& [folder, level] : folders) {
            ProjectCacheArtifact artifact;
            artifact.path = made.rootPath / folder;
            artifact.projectRoot = made.rootPath;
            // The size grows before it is stored, so folders weigh 2000, 3000, 4000 and so on, and
            // the last one given is the largest. Tests lean on this: in {node_modules, target} the
            // target folder is the larger and comes first under an expanded card.
            artifact.sizeBytes = size += 1000;
            artifact.safetyInfo = SafetyInfo{level, folder, "", "", {}};
            made.artifacts.push_back(artifact);
        }
        return made;
    }

    std::vector<std::string> keys() {
        std::vector<std::string> all;
        for (const auto& row : model.rows()->rows()) all.push_back(row.key);
        return all;
    }
    // Gives -1 for a key that is not listed, which tests use to show that a row has left.
    int rowOf(const std::string& key) { return model.rows()->rowOf(key); }
    // The key must be listed, because a missing one gives -1 and that would index outside the
    // rows. Assert on keys() or rowOf() first where a row may be absent.
    const DevToolsListModel::Row& row(const std::string& key) { return model.rows()->rows()[rowOf(key)]; }
    // What a row draws for `role`, made as the list asks for it.
    static QVariant drawn(DevToolsViewModel& from, int at, DevToolsListModel::Role role) {
        return from.rows()->data(from.rows()->index(at), role);
    }
    QVariant drawn(const std::string& key, DevToolsListModel::Role role) { return drawn(model, rowOf(key), role); }

    // The plan, select-all and rows, what they draw included, are those a
    // view model made afresh over the same store and expanded cards makes.
    void expectWhatMakingTheListAgainGives() {
        // The fresh model reads the same store and the same defaults, so it gets ticks, filter and
        // order without help. Expansion belongs to a view model, so it has to be replayed card by
        // card before the two can be compared.
        DevToolsViewModel again;
        again.setStore(store.get());
        for (const auto& root : model.expandedProjectRoots())
            again.toggleExpanded(again.rows()->rowOf("project:" + root));
        EXPECT_EQ(model.plan(), again.plan());
        EXPECT_EQ(model.selectAllModel().entries(), again.selectAllModel().entries());
        EXPECT_EQ(model.selectAllTitle(), again.selectAllTitle());
        EXPECT_EQ(model.checkFirstLinkTitle(), again.checkFirstLinkTitle());
        const auto& rows = model.rows()->rows();
        const auto& expected = again.rows()->rows();
        // This has to stop the helper on a mismatch, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(keys().size(), expected.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_TRUE(rows[k].sameContent(expected[k])) << "row " << k << " " << rows[k].key;
            // The lookup by key is checked apart from the content: rows moved in place with a key
            // index left behind would compare equal above and still send the next click to the
            // wrong row.
            EXPECT_EQ(model.rows()->rowOf(rows[k].key), static_cast<int>(k)) << rows[k].key;
            // And what each row draws, texts made when asked included.
            for (const auto role : model.rows()->roleNames().keys()) {
                const auto at = static_cast<int>(k);
                const auto name = static_cast<DevToolsListModel::Role>(role);
                EXPECT_EQ(drawn(model, at, name), drawn(again, at, name))
                    << "row " << k << " " << rows[k].key << " role " << model.rows()->roleNames()[role].constData();
            }
        }
        again.setStore(nullptr);
    }

    std::unique_ptr<KestroStore> store;
    DevToolsViewModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DevToolsViewModelTest, SettingsReadSafeByDefaultAllForUnknownTextAndEndAVisitWhenAChipIsPicked) {
    // Nothing is stored yet, which gives safe. Unknown text gives all instead, so the two cases
    // must not be folded into one fallback; for the order both cases end at sizeDesc.
    EXPECT_EQ(model.effectiveFilter(), SafetyFilter::safe);
    EXPECT_EQ(model.sortOption(), SortOption::sizeDesc);
    defaults->set(std::string(filterKey), std::string("junk"));
    defaults->set(std::string(sortKey), std::string("biggest"));
    EXPECT_EQ(model.effectiveFilter(), SafetyFilter::all);
    EXPECT_EQ(model.sortOption(), SortOption::sizeDesc);
    // Read, never rewritten.
    EXPECT_EQ(defaults->object(std::string(filterKey))->get<std::string>(), "junk");

    defaults->set(std::string(filterKey), std::string("checkFirst"));
    // During a visit filter() answers safe although checkFirst is what the defaults hold. Picking
    // a chip writes the new choice and ends the visit, after which the stored value decides again.
    store->setSafetyFilterVisitTab(KestroStore::Tab::devTools);
    EXPECT_EQ(model.filter(), "safe");
    model.selectFilter(QStringLiteral("all"));
    EXPECT_EQ(defaults->object(std::string(filterKey))->get<std::string>(), "all");
    EXPECT_FALSE(store->safetyFilterVisitTab());
    EXPECT_EQ(model.filter(), "all");
}

TEST_F(DevToolsViewModelTest, PendingMetadataFollowsSizesAndRepositoryStatuses) {
    const auto twoFolders = tool("T", SafetyLevel::safe, 1, {"a", "b"});
    // A size still being measured is enough to make the tool pending, whatever its repository
    // states, and the pending set is matched by tool id.
    store->setPendingDevToolSizeIDs({twoFolders.id});
    EXPECT_TRUE(model.isDevToolMetadataPending(twoFolders));
    store->setPendingDevToolSizeIDs({});
    EXPECT_FALSE(model.isDevToolMetadataPending(twoFolders));

    store->setIsEnrichingDeveloper(true);
    // One status for two folders is not enough: the tool stays pending until each folder has an
    // answer. The map is keyed by standardized path, so the raw path of a folder would not be a
    // reliable key here.
    store->setDevToolRepoStatusByPath({{twoFolders.standardizedPaths[0], GitWorktreeStatus::clean}});
    EXPECT_TRUE(model.isDevToolMetadataPending(twoFolders));
    store->setDevToolRepoStatusByPath({{twoFolders.standardizedPaths[0], GitWorktreeStatus::clean},
                                       {twoFolders.standardizedPaths[1], GitWorktreeStatus::dirty}});
    EXPECT_FALSE(model.isDevToolMetadataPending(twoFolders));
    // The second folder beside uncommitted work marks the row.
    EXPECT_TRUE(model.toolShowsUncommitted(twoFolders));
    auto noPaths = twoFolders;
    noPaths.paths.clear();
    // A tool without folders has no status to wait for, so it is not pending even though
    // enrichment is still running.
    EXPECT_FALSE(model.isDevToolMetadataPending(noPaths));

    ProjectCacheArtifact artifact;
    // A default artefact has no known git state, which counts as pending only while enrichment
    // runs. Once enrichment is over, unknown is a final answer, as the last check shows, and a row
    // must not wait for it any longer.
    EXPECT_TRUE(model.isArtifactMetadataPending(artifact));
    artifact.gitStatus = GitWorktreeStatus::dirty;
    EXPECT_FALSE(model.isArtifactMetadataPending(artifact));
    store->setIsEnrichingDeveloper(false);
    artifact.gitStatus = GitWorktreeStatus::unknown;
    EXPECT_FALSE(model.isArtifactMetadataPending(artifact));
}

TEST_F(DevToolsViewModelTest, TheListHoldsToolsSectionsCardsAndTheSpacerInOrder) {
    model.selectFilter(QStringLiteral("all"));
    SimulatorDevice phone;
    phone.id = "phone";
    phone.safetyInfo = SafetyInfo{SafetyLevel::safe, "iPhone 15", "", "", {}};
    SimulatorRuntime ios;
    ios.id = "ios17";
    ios.build = "21A5268";
    ios.sizeBytes = 5;
    ios.safetyInfo = SafetyInfo{SafetyLevel::safe, "iOS 17", "", "", {}};
    store->setDevTools({tool("npm", SafetyLevel::safe, 10)});
    store->setSimulatorDevices({phone});
    store->setSimulatorRuntimes({ios});
    store->setProjectGroups({group("A", {{"node_modules", SafetyLevel::safe}})});
    const auto root = store->projectGroups()[0].id();
    // The sections come in a fixed order, each behind its header and left out when empty, with the
    // spacer last. The tools have no header row of their own.
    EXPECT_EQ(keys(), (std::vector<std::string>{"tool:" + store->devTools()[0].id, "header:simulators",
                                                "simulator:phone", "header:runtimes", "runtime:ios17",
                                                "header:projects", "project:" + root, "spacer"}));
    // The device was given no size on disk, so its row shows the text for a size not yet known in
    // place of a zero.
    EXPECT_EQ(drawn("simulator:phone", DevToolsListModel::FormattedSizeRole), "Calculating…");
    EXPECT_EQ(drawn("runtime:ios17", DevToolsListModel::DetailCaptionRole), "Build 21A5268");
    EXPECT_EQ(drawn("header:simulators", DevToolsListModel::TitleRole), "iOS Simulators");
    EXPECT_EQ(drawn("project:" + root, DevToolsListModel::SummaryRole), "node_modules");
    // The margin is 16 here because a tool of this scan stands above the header. Where just a
    // saved tool precedes it, as in the scrolling test further down, the same header has a margin
    // of 0.
    EXPECT_EQ(row("header:simulators").topMargin, 16);
    EXPECT_TRUE(row("header:simulators").showsPermanentNotice);
    EXPECT_FALSE(row("header:projects").showsPermanentNotice);
}

TEST_F(DevToolsViewModelTest, ArrivalsTicksAndExpansionChangeOnlyTheRowsTheyTouch) {
    model.selectFilter(QStringLiteral("all"));
    store->setIsScanningProjects(true);
    store->setProjectGroups({group("A", {{"node_modules", SafetyLevel::safe}, {"target", SafetyLevel::safe}})});
    // A copy and not a reference, because later publications replace the list it comes from while
    // its ids are still needed.
    const auto a = store->projectGroups()[0];
    ASSERT_EQ(keys(), (std::vector<std::string>{"header:projects", "project:" + a.id(), "placeholder:3", "spacer"}));

    // The spies are attached after the first list is in place, so they count only what the later
    // steps cause. A reset would redraw everything, which is why its count must stay at zero
    // through the whole test.
    QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);

    // One group arriving inserts one card; the placeholder stays after the cards.
    auto groups = store->projectGroups();
    groups.push_back(group("B", {{"vendor", SafetyLevel::safe}}));
    const auto b = groups.back();
    store->setProjectGroups(groups);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(keys(), (std::vector<std::string>{"header:projects", "project:" + a.id(), "project:" + b.id(),
                                                "placeholder:3", "spacer"}));

    // Expanding inserts exactly the card's shown artefact rows after it.
    inserted.clear();
    changed.clear();
    model.toggleExpanded(rowOf("project:" + a.id()));
    ASSERT_EQ(inserted.count(), 1);
    // The signal carries the parent, the first and the last row. The header is row 0 and the card
    // row 1, so its two artefacts arrive as rows 2 and 3.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(row("project:" + a.id()).isExpanded, true);
    // Larger folders come first: target weighs 3000 and node_modules 2000, so the second artefact
    // of the group heads the rows under the card.
    EXPECT_EQ(keys()[2], "artifact:" + a.id() + "|" + a.artifacts[1].id());

    // Ticking the card changes that card and its shown rows only.
    changed.clear();
    model.toggleRow(rowOf("project:" + a.id()));
    EXPECT_EQ(store->scanSelection().artifactIDs(), (std::set<std::string>{a.artifacts[0].id(), a.artifacts[1].id()}));
    // One dataChanged signal may cover a range of rows, and several may name the same row.
    // Collecting row numbers in a set tests what was redrawn without fixing how the model groups
    // its signals.
    std::set<int> touched;
    for (const auto& signal : changed)
        for (int k = signal[0].toModelIndex().row(); k <= signal[1].toModelIndex().row(); ++k) touched.insert(k);
    EXPECT_EQ(touched, (std::set<int>{1, 2, 3}));
    // State 2 means that the shown rows of the card are all ticked. A further click on such a card
    // clears them, and the state is then 0.
    EXPECT_EQ(row("project:" + a.id()).selectState, 2);
    // Again: none.
    model.toggleRow(rowOf("project:" + a.id()));
    EXPECT_TRUE(store->scanSelection().artifactIDs().empty());

    // Collapsing removes them.
    removed.clear();
    model.toggleExpanded(rowOf("project:" + a.id()));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(removed[0][2].toInt(), 3);
    EXPECT_EQ(reset.count(), 0);

    // An expanded id survives its group leaving and coming back.
    model.toggleExpanded(rowOf("project:" + a.id()));
    store->setProjectGroups({b});
    store->setProjectGroups({a, b});
    EXPECT_TRUE(row("project:" + a.id()).isExpanded);
}

TEST_F(DevToolsViewModelTest, SelectAllTicksTheSafeRowThenTheLinkAddsTheCheckFirstOneAndAStaleKeyDoesNothing) {
    model.selectFilter(QStringLiteral("all"));
    store->setDevTools({tool("npm", SafetyLevel::safe, 10)});
    store->setProjectGroups({group("A", {{"target", SafetyLevel::medium}})});
    // The title depends on what is left to tick: with a safe row open and a medium one beside it,
    // the control promises the safe one alone. Medium rows are reached through the separate link,
    // so that one click on the main control does not take them.
    EXPECT_EQ(model.selectAllTitle(), "Select All Safe");
    model.toggleSelectAll();
    EXPECT_EQ(store->scanSelection().devToolIDs(), std::set<std::string>{store->devTools()[0].id});
    EXPECT_TRUE(store->scanSelection().artifactIDs().empty());
    EXPECT_TRUE(model.checkFirstLinkTitle().startsWith("Also select 1 Check First items"));
    model.selectCheckFirstItems();
    EXPECT_EQ(store->scanSelection().artifactIDs().size(), 1u);
    EXPECT_EQ(model.selectAllTitle(), "Select All");
    // With everything ticked the control clears the lot, the medium row added through the link
    // included, and not just the safe rows it would have ticked itself.
    model.toggleSelectAll();
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    EXPECT_TRUE(store->scanSelection().artifactIDs().empty());

    // Keys of rows that vanished: selecting does nothing; a tool is deselected anyway.
    model.setSelected({SelectAllKey::Kind::tool, "dev:gone", {}}, true);
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    store->scanSelection().setDevToolIDs({"dev:gone"});
    model.setSelected({SelectAllKey::Kind::tool, "dev:gone", {}}, false);
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    model.setSelected({SelectAllKey::Kind::artifact, "/nowhere", "/nowhere/target"}, true);
    EXPECT_TRUE(store->scanSelection().artifactIDs().empty());
}

// Every publication of the selection makes the whole list again, so a click
// that ticks many rows publishes each kind of row once.
TEST_F(DevToolsViewModelTest, SelectAllAndACardsBoxPublishEachKindOfRowOnce) {
    model.selectFilter(QStringLiteral("all"));
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("yarn", SafetyLevel::safe, 5)});
    const auto a = group("A", {{"node_modules", SafetyLevel::safe}, {"dist", SafetyLevel::safe}});
    const auto b = group("B", {{"target", SafetyLevel::safe}, {".build", SafetyLevel::safe}});
    store->setProjectGroups({a, b});
    // Tools and artefacts are published by separate signals, so one click may cost at most one of
    // each. Ticking row by row would send four artefact signals here.
    QSignalSpy artifactsPublished(&store->scanSelection(), &ScanSelection::artifactIDsChanged);
    QSignalSpy toolsPublished(&store->scanSelection(), &ScanSelection::devToolIDsChanged);

    model.toggleSelectAll();
    EXPECT_EQ(store->scanSelection().artifactIDs().size(), 4u);
    EXPECT_EQ(store->scanSelection().devToolIDs().size(), 2u);
    EXPECT_EQ(artifactsPublished.count(), 1);
    EXPECT_EQ(toolsPublished.count(), 1);

    // The card is fully ticked by the select-all above, so this click clears both of its rows in
    // one publication. The count goes from 1 to 2, and what stays ticked is exactly B's two
    // folders.
    model.toggleRow(rowOf("project:" + a.id()));
    EXPECT_EQ(store->scanSelection().artifactIDs(), (std::set<std::string>{b.artifacts[0].id(), b.artifacts[1].id()}));
    EXPECT_EQ(artifactsPublished.count(), 2);
    EXPECT_EQ(row("project:" + a.id()).selectState, 0);

    // Keys of rows that vanished, in one change: a tool is deselected anyway,
    // an artefact key is ignored both ways.
    store->scanSelection().setDevToolIDs({"dev:gone"});
    store->scanSelection().setArtifactIDs({"/nowhere/target"});
    // The first list holds the keys to select and the second those to deselect. The unknown
    // /elsewhere/dist is not added, dev:gone is removed, and /nowhere/target stays because an
    // artefact is changed only through a group the store holds.
    model.applySelectAll(
        {{{SelectAllKey::Kind::artifact, "/elsewhere", "/elsewhere/dist"}},
         {{SelectAllKey::Kind::tool, "dev:gone", {}}, {SelectAllKey::Kind::artifact, "/nowhere", "/nowhere/target"}}});
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    EXPECT_EQ(store->scanSelection().artifactIDs(), std::set<std::string>{"/nowhere/target"});
}

// The select-all names the rows of the lists its plan was made from; each
// list published anew, the old one let go, it names the new list's rows,
// and the change it makes reads only what the store now holds.
TEST_F(DevToolsViewModelTest, SelectAllFollowsListsPublishedAnew) {
    model.selectFilter(QStringLiteral("all"));
    store->setDevTools({tool("npm", SafetyLevel::safe, 10)});
    store->setProjectGroups({group("A", {{"node_modules", SafetyLevel::safe}})});
    // New lists, each in storage of its own: the old ones are freed.
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("yarn", SafetyLevel::safe, 5)});
    const auto a = group("A", {{"node_modules", SafetyLevel::safe}, {"dist", SafetyLevel::safe}});
    const auto b = group("B", {{"target", SafetyLevel::safe}});
    store->setProjectGroups({a, b});
    // Two tools and three folders make five entries. Entries left over from the first publication
    // would change the count.
    ASSERT_EQ(model.selectAllModel().entries().size(), 5u);

    model.toggleSelectAll();
    EXPECT_EQ(store->scanSelection().devToolIDs(),
              (std::set<std::string>{store->devTools()[0].id, store->devTools()[1].id}));
    EXPECT_EQ(store->scanSelection().artifactIDs(),
              (std::set<std::string>{a.artifacts[0].id(), a.artifacts[1].id(), b.artifacts[0].id()}));

    store->setProjectGroups({b});
    // With A gone the two tools and B's target are left. All three are ticked already, so the next
    // toggle clears them.
    ASSERT_EQ(model.selectAllModel().entries().size(), 3u);
    model.toggleSelectAll();
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    // The check is limited to B's folder: A's ids belong to rows that have left the list, and the
    // test does not settle what becomes of them.
    EXPECT_FALSE(store->scanSelection().artifactIDs().contains(b.artifacts[0].id()));
}

TEST_F(DevToolsViewModelTest, OnlyCheckFirstRowsLeaveTheControlDisabledUntilSomethingIsSelected) {
    model.selectFilter(QStringLiteral("all"));
    store->setProjectGroups({group("A", {{"target", SafetyLevel::medium}, {"build", SafetyLevel::medium}})});
    // No row is safe, so the main control has nothing it may tick and stays disabled. The link
    // says Select and not Also select, since there is no safe choice for it to add to. Once its
    // two rows are ticked the control is enabled, because it can now clear them.
    EXPECT_FALSE(model.selectAllEnabled());
    EXPECT_TRUE(model.checkFirstLinkTitle().startsWith("Select 2 Check First items"))
        << model.checkFirstLinkTitle().toStdString();
    model.selectCheckFirstItems();
    EXPECT_TRUE(model.selectAllEnabled());
}

TEST_F(DevToolsViewModelTest, ARowWhoseKeyWentStaleDoesNothing) {
    model.selectFilter(QStringLiteral("all"));
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("yarn", SafetyLevel::safe, 5)});
    // The row number is taken while npm is still listed, as a click would carry it.
    const int npm = rowOf("tool:" + store->devTools()[0].id);
    // The store's list changes under the drawn rows without the model hearing of it.
    {
        // With the store's signals blocked the model keeps drawing npm at a place where the store
        // now has yarn. The click has to be resolved by key: going by position would tick yarn, a
        // tool the user did not choose.
        const QSignalBlocker quiet(store.get());
        store->setDevTools({tool("yarn", SafetyLevel::safe, 5)});
    }
    model.toggleRow(npm);
    EXPECT_TRUE(store->scanSelection().devToolIDs().empty());
    EXPECT_TRUE(model.menuEntries(npm).isEmpty());
}

TEST_F(DevToolsViewModelTest, ArtefactRowsMarkLocalChangesOnlyOnceTheirStatusIsKnown) {
    model.selectFilter(QStringLiteral("all"));
    auto project = group("A", {{"vendor", SafetyLevel::safe}});
    project.artifacts[0].gitStatus = GitWorktreeStatus::unknown;
    store->setIsEnrichingDeveloper(true);
    store->setProjectGroups({project});
    model.toggleExpanded(rowOf("project:" + project.id()));
    const auto key = "artifact:" + project.id() + "|" + project.artifacts[0].id();
    EXPECT_TRUE(row(key).isMetadataPending);
    // As long as the state is pending the row says nothing about local changes, so that it does
    // not show a claim it may have to take back.
    EXPECT_FALSE(row(key).showsUncommittedChanges);
    project.artifacts[0].gitStatus = GitWorktreeStatus::dirty;
    store->setProjectGroups({project});
    store->setIsEnrichingDeveloper(false);
    EXPECT_FALSE(row(key).isMetadataPending);
    EXPECT_TRUE(row(key).showsUncommittedChanges);
    // Still being sized: pending even after enrichment.
    store->setPendingProjectArtifactPaths({project.artifacts[0].path.string()});
    EXPECT_TRUE(row(key).isMetadataPending);

    const auto menu = model.menuEntries(rowOf(key));
    ASSERT_GE(menu.size(), 3);
    EXPECT_EQ(menu[0].toMap()["title"], "Exclude from scans");
    EXPECT_EQ(menu[1].toMap()["kind"], "separator");
    EXPECT_EQ(menu[2].toMap()["title"], "Show in File Manager");
}

// Enrichment's git states that move no level reach the shown artefact
// rows, and only those rows: no card, chip or select-all entry moves.
TEST_F(DevToolsViewModelTest, GitStatesAloneRedrawOnlyTheArtefactRowsThatShowThem) {
    model.selectFilter(QStringLiteral("all"));
    // The levels are chosen so that the first answers move none of them. The folder that turns out
    // dirty is medium already, and the safe one comes back clean; a dirty safe folder would change
    // level and need a full publication, as the end of the test shows.
    auto a = group("A", {{"vendor", SafetyLevel::medium}, {"node_modules", SafetyLevel::safe}});
    auto b = group("B", {{"target", SafetyLevel::medium}});
    for (auto* project : {&a, &b})
        for (auto& artifact : project->artifacts) artifact.gitStatus = GitWorktreeStatus::unknown;
    store->setIsEnrichingDeveloper(true);
    store->setProjectGroups({a, b});
    model.toggleExpanded(rowOf("project:" + a.id()));
    const auto vendor = "artifact:" + a.id() + "|" + a.artifacts[0].id();
    const auto nodeModules = "artifact:" + a.id() + "|" + a.artifacts[1].id();
    ASSERT_TRUE(row(vendor).isMetadataPending);
    const auto keysBefore = keys();
    const auto planBefore = model.plan();

    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    std::vector<bool> seenAlone;
    // The flag holds only while the signal is being sent, so it has to be read inside a connected
    // function. After the call returns it is false again, which is checked below.
    QObject::connect(store.get(), &KestroStore::projectGroupsChanged, &model,
                     [&] { seenAlone.push_back(store->isPublishingGitStatesOnly()); });
    std::vector<std::filesystem::path> asked;
    for (const auto& group : store->projectGroups())
        for (const auto& artifact : group.artifacts) asked.push_back(artifact.path);
    // Answers go with the asked paths by position: A's vendor is dirty, A's node_modules and B's
    // target are clean. The order of the two lists must therefore match.
    store->setArtifactGitStatuses(asked, {GitWorktreeStatus::dirty, GitWorktreeStatus::clean, GitWorktreeStatus::clean},
                                  {});

    EXPECT_EQ(seenAlone, std::vector<bool>{true});
    EXPECT_FALSE(store->isPublishingGitStatesOnly());
    EXPECT_TRUE(row(vendor).showsUncommittedChanges);
    EXPECT_FALSE(row(vendor).isMetadataPending);
    EXPECT_FALSE(row(nodeModules).showsUncommittedChanges);
    EXPECT_FALSE(row(nodeModules).isMetadataPending);
    EXPECT_EQ(reset.count(), 0);
    std::set<int> touched;
    for (const auto& signal : changed)
        for (int k = signal[0].toModelIndex().row(); k <= signal[1].toModelIndex().row(); ++k) touched.insert(k);
    // B's target got a state too, but its card is closed and has no artefact row to redraw. That
    // leaves the two rows under A.
    EXPECT_EQ(touched, (std::set<int>{rowOf(vendor), rowOf(nodeModules)}));
    EXPECT_EQ(keys(), keysBefore);
    EXPECT_EQ(model.plan(), planBefore);

    // Folders asked in another order than the list holds: taken by path; an
    // artefact without an answer is unknown again, so pending while enriching.
    // The safe one beside changes moves to Check First: a full publication.
    seenAlone.clear();
    store->setArtifactGitStatuses({}, {}, {{standardizedPath(a.artifacts[1].path), GitWorktreeStatus::dirty}});
    EXPECT_EQ(seenAlone, std::vector<bool>{false});
    // The safe folder was found dirty, so it now counts as medium. A changed level affects cards,
    // chips and select-all, which is why this publication was not marked as git states only.
    EXPECT_EQ(row(nodeModules).level, static_cast<int>(SafetyLevel::medium));
    EXPECT_TRUE(row(nodeModules).showsUncommittedChanges);
    EXPECT_TRUE(row(vendor).isMetadataPending);
    EXPECT_FALSE(row(vendor).showsUncommittedChanges);
}

// A reader holding the list when the git states come in makes the store
// publish a copy: what the screen viewed of the old list goes with it, so
// the screen works from the copy.
TEST_F(DevToolsViewModelTest, GitStatesPublishedBesideAReaderLeaveTheScreenOnTheNewList) {
    model.selectFilter(QStringLiteral("all"));
    store->setProjectGroups({group("A", {{"vendor", SafetyLevel::safe}}), group("B", {{"target", SafetyLevel::safe}})});
    // Holding the shared list keeps the store from writing the states into it, since a reader must
    // not see its list change. The store publishes a copy instead, and the pointers compared below
    // differ.
    auto held = store->projectGroupsShared();
    std::vector<std::filesystem::path> asked;
    for (const auto& group : store->projectGroups())
        for (const auto& artifact : group.artifacts) asked.push_back(artifact.path);
    store->setArtifactGitStatuses(asked, {GitWorktreeStatus::clean, GitWorktreeStatus::clean}, {});
    ASSERT_NE(held.get(), &store->projectGroups());
    // After this nothing in the test keeps the old list alive. A model that still viewed its
    // groups or artefacts would read freed memory in the toggle and the card lookup that follow.
    held.reset();
    model.toggleSelectAll();
    std::set<std::string> all;
    for (const auto& group : store->projectGroups()) all.insert(group.artifacts[0].id());
    EXPECT_EQ(store->scanSelection().artifactIDs(), all);
    EXPECT_EQ(row("project:" + store->projectGroups()[0].id()).selectState, 2);
}

// Uncommitted work beside a folder the rules call safe: its row, its card,
// the chips, the header's select-all and the safe filter all say Check First.
TEST_F(DevToolsViewModelTest, LocalChangesHoldARowAndItsCardAtCheckFirstEverywhere) {
    model.selectFilter(QStringLiteral("all"));
    auto a = group("A", {{"vendor", SafetyLevel::safe}});
    auto b = group("B", {{"target", SafetyLevel::safe}});
    store->setProjectGroups({a, b});
    // Both cards start out safe. Once A's vendor is dirty the count splits into one safe and one
    // check first, so a chip counts a card by its level after local changes and not by the level
    // the rules gave.
    ASSERT_EQ(model.plan().chipCount(SafetyFilter::safe), 2);
    std::vector<std::filesystem::path> asked{a.artifacts[0].path, b.artifacts[0].path};
    store->setArtifactGitStatuses(asked, {GitWorktreeStatus::dirty, GitWorktreeStatus::clean}, {});

    model.toggleExpanded(rowOf("project:" + a.id()));
    const auto vendor = "artifact:" + a.id() + "|" + a.artifacts[0].id();
    EXPECT_TRUE(row(vendor).showsUncommittedChanges);
    EXPECT_EQ(drawn(vendor, DevToolsListModel::SafetyLevelRole).toString(), "medium");
    EXPECT_EQ(drawn("project:" + a.id(), DevToolsListModel::SafetyLevelRole).toString(), "medium");
    EXPECT_EQ(drawn("project:" + b.id(), DevToolsListModel::SafetyLevelRole).toString(), "safe");
    EXPECT_EQ(model.plan().chipCount(SafetyFilter::safe), 1);
    EXPECT_EQ(model.plan().chipCount(SafetyFilter::checkFirst), 1);
    // Only B's folder is ticked: select-all goes by the raised level too, and so leaves out the
    // folder beside uncommitted work.
    model.toggleSelectAll();
    EXPECT_EQ(store->scanSelection().artifactIDs(), (std::set<std::string>{b.artifacts[0].id()}));
    expectWhatMakingTheListAgainGives();

    model.selectFilter(QStringLiteral("safe"));
    // A's one folder is no longer safe, so the Safe list has no row left to show for the group and
    // drops the whole card.
    EXPECT_EQ(rowOf("project:" + a.id()), -1);
    EXPECT_NE(rowOf("project:" + b.id()), -1);

    // Uncommitted work holds even the level the user chose: a safe cleanup
    // would not take the folder, so the Safe list does not show it.
    store->setUserOverridePaths({standardizedPath(b.artifacts[0].path)});
    store->setArtifactGitStatuses(asked, {GitWorktreeStatus::dirty, GitWorktreeStatus::dirty}, {});
    EXPECT_EQ(rowOf("project:" + b.id()), -1);
    EXPECT_EQ(model.plan().chipCount(SafetyFilter::safe), 0);
}

// Uncommitted work moving levels where the list stands remakes only the
// moved groups' cards: under every filter and order the plan, select-all
// and rows are what making them anew gives (cards that leave or arrive, an
// expanded card losing or gaining rows, a summary that now gives a reason),
// and under All no row of another group is drawn again.
TEST_F(DevToolsViewModelTest, LevelsMovedInPlaceLeaveWhatMakingTheListAgainGives) {
    auto a = group("Alpha", {{"vendor", SafetyLevel::safe}, {"target", SafetyLevel::medium}});
    // The reason is put on a row that is still safe, so it starts to matter only when the row
    // moves to Check First. The card's summary then has to be made again and not just its level.
    a.artifacts[0].checkFirstReason = ProjectCheckFirstReason::usedRecently;
    const auto b = group("beta", {{"node_modules", SafetyLevel::safe}, {"build", SafetyLevel::safe}});
    const auto c = group("Gamma", {{"dist", SafetyLevel::safe}});
    const auto d = group("delta", {{"venv", SafetyLevel::medium}});
    LastScanRows saved;
    // Gamma is both saved and live, so the steps also cover a group that is known to the two lists
    // at once.
    saved.projectGroups = {group("Old", {{"Pods", SafetyLevel::safe}}), c};
    struct Step {
        const char* name;
        std::vector<std::pair<const ProjectCacheArtifact*, GitWorktreeStatus>> dirty;
        // Under All, the one group whose rows may draw again.
        const ProjectGroup* touched;
    };
    // States add up from step to step, since each one writes into the same map. After the second
    // step A's vendor, B's build and Gamma's dist are dirty; the third repeats one of them and
    // moves nothing, and the fourth adds B's node_modules, the last safe row, so B alone is
    // touched.
    const Step steps[] = {
        {"a safe row with a reason beside changes", {{&a.artifacts[0], GitWorktreeStatus::dirty}}, &a},
        {"a card's last safe row and another group's",
         {{&a.artifacts[0], GitWorktreeStatus::dirty},
          {&b.artifacts[1], GitWorktreeStatus::dirty},
          {&c.artifacts[0], GitWorktreeStatus::dirty}},
         nullptr},
        {"the same states again", {{&a.artifacts[0], GitWorktreeStatus::dirty}}, nullptr},
        {"every safe row", {{&b.artifacts[0], GitWorktreeStatus::dirty}}, &b},
    };
    // Three filters and two orders give six passes over the same steps. The first two statements
    // of a pass publish the unchanged originals again, which undoes the levels moved by the pass
    // before.
    for (const auto* filter : {"all", "safe", "checkFirst"})
        for (const auto* sort : {"sizeDesc", "nameAZ"}) {
            SCOPED_TRACE(std::string(filter) + ", " + sort);
            store->setLastScanRows(saved);
            store->setProjectGroups({a, b, c, d});
            model.selectFilter(QString::fromLatin1(filter));
            model.selectSort(QString::fromLatin1(sort));
            // A card may be hidden by the filter, which gives -1, or still be open from an earlier
            // pass, where a toggle would close it. Both are checked so that A and beta are open
            // whenever they are listed.
            for (const auto& g : {a, b})
                if (const int at = rowOf("project:" + g.id()); at >= 0 && !row("project:" + g.id()).isExpanded)
                    model.toggleExpanded(at);
            store->scanSelection().setArtifactIDs({b.artifacts[0].id(), c.artifacts[0].id()});
            KestroStore::RepoStatusByPath states;
            // Each folder starts with a clean answer, because a folder missing from the map would
            // fall back to unknown and be one more change in the step.
            for (const auto& g : {a, b, c, d})
                for (const auto& artifact : g.artifacts)
                    states[standardizedPath(artifact.path)] = GitWorktreeStatus::clean;
            // Attached after the setup of the pass, so a reset caused by a new order is not
            // counted. This spy is not cleared between steps, so one reset in any of them fails
            // those that follow as well.
            QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
            QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
            for (const auto& step : steps) {
                SCOPED_TRACE(step.name);
                for (const auto& [artifact, status] : step.dirty) states[standardizedPath(artifact->path)] = status;
                changed.clear();
                store->setArtifactGitStatuses({}, {}, states);
                expectWhatMakingTheListAgainGives();
                EXPECT_EQ(reset.count(), 0);
                // Under Safe and Check First cards come and go, so the redrawn rows are compared
                // by group under All alone. Steps that touch several groups or none carry a null
                // pointer and are skipped here too.
                if (std::string(filter) != "all" || !step.touched) continue;
                std::set<std::string> drawnAgain;
                for (const auto& signal : changed)
                    for (int k = signal[0].toModelIndex().row(); k <= signal[1].toModelIndex().row(); ++k)
                        drawnAgain.insert(model.rows()->rows()[k].groupID);
                EXPECT_EQ(drawnAgain, std::set<std::string>{step.touched->id()});
            }
        }
}

TEST_F(DevToolsViewModelTest, CardMenusOfferExclusionOnlyOnLiveCards) {
    model.selectFilter(QStringLiteral("all"));
    const auto live = group("A", {{"dist", SafetyLevel::safe}});
    auto savedRows = store->lastScanRows();
    savedRows.projectGroups = {group("D", {{"dist", SafetyLevel::safe}})};
    store->setLastScanRows(savedRows);
    store->setProjectGroups({live});
    // Exclusion, a separator, then the two path commands. Exclusion is about later scans, and the
    // saved card below lacks it together with its separator, which leaves two entries.
    const auto liveMenu = model.menuEntries(rowOf("project:" + live.id()));
    ASSERT_EQ(liveMenu.size(), 4);
    EXPECT_EQ(liveMenu[0].toMap()["title"], "Exclude project from scans");
    EXPECT_EQ(liveMenu[1].toMap()["kind"], "separator");
    EXPECT_EQ(liveMenu[2].toMap()["title"], "Show in File Manager");
    EXPECT_EQ(liveMenu[3].toMap()["title"], "Copy Path");
    const auto savedKey = "project:" + savedRows.projectGroups[0].id();
    // The group is in the saved rows and not in the live list, so its card is drawn as coming from
    // the last scan. This flag is what sets it apart from A's card in the same list.
    EXPECT_TRUE(row(savedKey).isFromLastScan);
    const auto savedMenu = model.menuEntries(rowOf(savedKey));
    ASSERT_EQ(savedMenu.size(), 2);
    EXPECT_EQ(savedMenu[0].toMap()["title"], "Show in File Manager");
    // A saved card never expands.
    model.toggleExpanded(rowOf(savedKey));
    EXPECT_FALSE(row(savedKey).isExpanded);
}

TEST_F(DevToolsViewModelTest, PlaceholdersFollowWhatIsListedAndWhetherAScanRan) {
    using State = DevToolsViewModel::ContentState;
    // Before any scan and with no rows, the view shows the scan status and hides the header, since
    // there is nothing yet to filter or sort.
    EXPECT_FALSE(model.showsHeaderRows());
    EXPECT_EQ(model.contentState(), State::ScanStatus);

    store->setHasSessionCacheScan(true);
    EXPECT_TRUE(model.showsHeaderRows());
    EXPECT_EQ(model.contentState(), State::NoData);
    EXPECT_EQ(model.emptyTitle(), "No dev tool folders surfaced yet.");
    EXPECT_EQ(model.emptyMessage(), "Run a scan after adding projects or tool-generated folders.");
    // The rows are as empty as before, but a completed phase changes the message from an
    // invitation to scan to a result.
    store->setScanPhase(KestroStore::ScanPhase::completed);
    EXPECT_EQ(model.emptyMessage(), "Your Mac is looking clean. Check back later.");

    model.selectFilter(QStringLiteral("checkFirst"));
    // The one tool is safe and the filter asks for Check First, so data exists but nothing
    // matches. Loading takes precedence over that: the scan status shows until it ends, and only
    // then the text about the filter.
    store->setDevTools({tool("npm", SafetyLevel::safe, 10)});
    model.setIsLoading(true);
    EXPECT_EQ(model.contentState(), State::ScanStatus);
    model.setIsLoading(false);
    EXPECT_EQ(model.contentState(), State::EmptyFilter);
    EXPECT_EQ(model.emptyTitle(), "Nothing here.");
    EXPECT_EQ(model.emptyMessage(), "No items match this filter.");

    // Only saved rows: the list and the header.
    store->setDevTools({});
    // No scan has run in this session, yet the saved tool alone is enough for the list and the
    // header. Saved rows must therefore count as content in both decisions.
    store->setHasSessionCacheScan(false);
    model.selectFilter(QStringLiteral("all"));
    auto savedRows = store->lastScanRows();
    savedRows.devTools = {tool("npm", SafetyLevel::safe, 10)};
    store->setLastScanRows(savedRows);
    EXPECT_EQ(model.contentState(), State::List);
    EXPECT_TRUE(model.showsHeaderRows());
    EXPECT_FALSE(model.showsCleaningOverlay());
    store->setIsDeleting(true);
    EXPECT_TRUE(model.showsCleaningOverlay());
}

TEST_F(DevToolsViewModelTest, ACompletedScanScrollsTheFirstRowToTheTopOnce) {
    model.selectFilter(QStringLiteral("all"));
    SimulatorDevice phone;
    phone.id = "phone";
    phone.safetyInfo = SafetyInfo{SafetyLevel::safe, "iPhone", "", "", {}};
    auto savedRows = store->lastScanRows();
    savedRows.devTools = {tool("old", SafetyLevel::safe, 100)};
    store->setLastScanRows(savedRows);
    store->setSimulatorDevices({phone});
    // The spy is connected before the phase changes, and wait() then runs the event loop, because
    // the request may come after setScanPhase has returned.
    QSignalSpy scrolled(&model, &DevToolsViewModel::scrollToRowRequested);
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    store->setScanPhase(KestroStore::ScanPhase::completed);
    ASSERT_TRUE(scrolled.wait(1000));
    // The saved tool leads the list, yet the simulators header is what scrolls up.
    EXPECT_EQ(scrolled[0][0].toInt(), rowOf("header:simulators"));
    EXPECT_EQ(row("header:simulators").topMargin, 0);
    // The phase is completed already, so setting it again finishes no scan. The short wait gives a
    // queued request time to arrive before the count is read; without it a second one could go
    // unnoticed.
    store->setScanPhase(KestroStore::ScanPhase::completed);
    QTest::qWait(20);
    EXPECT_EQ(scrolled.count(), 1);
}

TEST_F(DevToolsViewModelTest, RowsTheSafeCleanupReportsRemovedLeaveTheListSelectAllAndTheHeaderAlike) {
    model.selectFilter(QStringLiteral("all"));
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("yarn", SafetyLevel::safe, 5)});
    const auto npm = store->devTools()[0];
    ASSERT_TRUE(store->showsRow(npm, SafetyFilter::all));
    // The set holds all the paths of npm, so the whole tool counts as removed.
    const std::set<std::string> targets{npm.standardizedPaths.begin(), npm.standardizedPaths.end()};
    store->setInteractiveSafeCleanupTargetPaths(targets);
    // The store's own tool list is not changed by this: yarn is still found at index 1 below. The
    // row is hidden by the reported paths, and the list, select-all and showsRow() must agree on
    // it, or a removed tool could still be ticked.
    store->setInteractiveSafeCleanupRemovedPaths(targets);
    EXPECT_FALSE(store->showsRow(npm, SafetyFilter::all));
    EXPECT_EQ(rowOf("tool:" + npm.id), -1);
    EXPECT_NE(rowOf("tool:" + store->devTools()[1].id), -1);
    ASSERT_EQ(model.selectAllModel().entries().size(), 1u);
    EXPECT_EQ(model.selectAllModel().entries()[0].key.id, store->devTools()[1].id);
    // Undetected rows never show.
    auto undetected = store->devTools()[1];
    // Changed on a copy, so the store's own yarn stays detected and the check concerns showsRow()
    // alone.
    undetected.isDetected = false;
    EXPECT_FALSE(store->showsRow(undetected, SafetyFilter::all));
}

// A tick or an expansion changes the plan, select-all and the rows in place;
// what it leaves must be what making everything again from the store gives.
TEST_F(DevToolsViewModelTest, TicksAndExpansionsInPlaceLeaveWhatMakingTheListAgainGives) {
    model.selectFilter(QStringLiteral("all"));
    SimulatorDevice phone;
    phone.id = "phone";
    // Sizes and levels differ across the tools, the device and the runtime, so that chips and
    // select-all totals have something to get wrong in each section.
    phone.sizeOnDisk = 7;
    phone.safetyInfo = SafetyInfo{SafetyLevel::safe, "iPhone 15", "", "", {}};
    SimulatorRuntime ios;
    ios.id = "ios17";
    ios.sizeBytes = 5;
    ios.safetyInfo = SafetyInfo{SafetyLevel::medium, "iOS 17", "", "", {}};
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("gradle", SafetyLevel::medium, 20)});
    store->setSimulatorDevices({phone});
    store->setSimulatorRuntimes({ios});
    const auto a = group("A", {{"node_modules", SafetyLevel::safe}, {"target", SafetyLevel::medium}});
    const auto b = group("B", {{"vendor", SafetyLevel::safe}, {"dist", SafetyLevel::unknown}});
    // One path under two group ids: ticking it changes both cards.
    auto c = group("C", {{"build", SafetyLevel::safe}});
    // The same artefact, id included, so A's and C's cards share one tick. When A's row for it is
    // unticked, C's card has to follow even though the click did not touch it.
    c.artifacts.push_back(a.artifacts[0]);
    store->setProjectGroups({a, b, c});
    // The row is looked up at each call, since expanding or collapsing a card moves the rows below
    // it and a stored number would soon point elsewhere.
    const auto card = [&](const ProjectGroup& g) { return rowOf("project:" + g.id()); };
    const auto line = [&](const ProjectGroup& g, int k) {
        return rowOf("artifact:" + g.id() + "|" + g.artifacts[k].id());
    };
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"expand A", [&] { model.toggleExpanded(card(a)); }},
        {"expand C", [&] { model.toggleExpanded(card(c)); }},
        {"tick A's card", [&] { model.toggleRow(card(a)); }},
        {"untick A's shared row", [&] { model.toggleRow(line(a, 0)); }},
        {"tick C's card", [&] { model.toggleRow(card(c)); }},
        {"tick a tool", [&] { model.toggleRow(rowOf("tool:" + store->devTools()[0].id)); }},
        {"tick the device and the runtime",
         [&] {
             model.toggleRow(rowOf("simulator:phone"));
             model.toggleRow(rowOf("runtime:ios17"));
         }},
        {"collapse A", [&] { model.toggleExpanded(card(a)); }},
        {"select all", [&] { model.toggleSelectAll(); }},
        {"select the check-first rows", [&] { model.selectCheckFirstItems(); }},
        {"select all again: none", [&] { model.toggleSelectAll(); }},
        {"ids of rows that are gone",
         [&] {
             // Ids without a row are mixed with a real one, so B's card is partly ticked while the
             // leftovers must count toward no row, title or total.
             store->scanSelection().setArtifactIDs({"/nowhere/target", b.artifacts[0].id()});
             store->scanSelection().setDevToolIDs({"dev:gone"});
         }},
        {"tick B's card", [&] { model.toggleRow(card(b)); }},
        {"collapse C, expand B",
         [&] {
             model.toggleExpanded(card(c));
             model.toggleExpanded(card(b));
         }},
        {"everything cleared", [&] { store->scanSelection().removeAll(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The comparison runs after each step and not just at the end, so an error that a later
        // step would cover up is still caught under the name of the step that made it.
        expectWhatMakingTheListAgainGives();
    }
    // The spy was attached once the lists were published and is not cleared, so this covers the
    // whole sequence: ticks and expansions must update rows without a reset, which would lose the
    // view's place.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_FALSE(store->scanSelection().artifactIDs().contains(a.artifacts[0].id()));
}

// A new order moves the rows already made, expanded cards' artefact rows
// with their card, and resets the list once; what the list then holds and
// draws is what making it in that order gives, whatever came before: ticks,
// expansions, a filter, or lists published just before the sort.
TEST_F(DevToolsViewModelTest, ANewOrderLeavesWhatMakingTheListInItGives) {
    model.selectFilter(QStringLiteral("all"));
    // gradle and cargo are both 20, so the order among equal sizes has to match that of a fresh
    // build as well.
    store->setDevTools({tool("npm", SafetyLevel::safe, 10), tool("gradle", SafetyLevel::medium, 20),
                        tool("cargo", SafetyLevel::safe, 20)});
    const auto a = group(
        "Alpha", {{"target", SafetyLevel::safe}, {"node_modules", SafetyLevel::medium}, {"build", SafetyLevel::safe}});
    const auto b = group("beta", {{"vendor", SafetyLevel::safe}, {"dist", SafetyLevel::medium}});
    const auto c = group("Gamma", {{"venv", SafetyLevel::safe}});
    store->setProjectGroups({a, b, c});
    LastScanRows saved;
    saved.devTools = {tool("pip", SafetyLevel::safe, 15)};
    // beta is live and saved at once, while Old is only saved. Reordering therefore deals with
    // both kinds of card and with a group that appears in the two lists.
    saved.projectGroups = {group("Old", {{"Pods", SafetyLevel::medium}, {".next", SafetyLevel::safe}}), b};
    store->setLastScanRows(saved);
    const auto card = [&](const ProjectGroup& g) { return rowOf("project:" + g.id()); };
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);

    struct Step {
        const char* name;
        std::function<void()> act;
        // How many resets the step may cause: one for an order that differs from the current one,
        // none for expansions, ticks, filters, publications or picking the same order again.
        int resets;
    };
    const Step steps[] = {
        {"by name", [&] { model.selectSort(QStringLiteral("nameAZ")); }, 1},
        {"expand Alpha and beta",
         [&] {
             model.toggleExpanded(card(a));
             model.toggleExpanded(card(b));
         },
         0},
        {"smallest first", [&] { model.selectSort(QStringLiteral("sizeAsc")); }, 1},
        {"tick beta's card, then newest first",
         [&] {
             model.toggleRow(card(b));
             model.selectSort(QStringLiteral("dateNewest"));
         },
         1},
        {"the same order again", [&] { model.selectSort(QStringLiteral("dateNewest")); }, 0},
        {"check first, then by name",
         [&] {
             // The filter change updates rows without a reset, so the single one expected comes
             // from the sort. The sort also meets rows that the filter has just changed.
             model.selectFilter(QStringLiteral("checkFirst"));
             model.selectSort(QStringLiteral("nameAZ"));
         },
         1},
        {"all, then largest first",
         [&] {
             model.selectFilter(QStringLiteral("all"));
             model.selectSort(QStringLiteral("sizeDesc"));
         },
         1},
        {"groups published anew, then by name",
         [&] {
             // Edited on a copy and published just before the sort: Alpha leaves, expanded as it
             // was, and aardvark arrives. The sort must move rows made from the new list and not
             // those kept from the old one.
             auto groups = store->projectGroups();
             groups.erase(groups.begin());
             groups.push_back(group("aardvark", {{"target", SafetyLevel::safe}, {"obj", SafetyLevel::safe}}));
             store->setProjectGroups(groups);
             model.selectSort(QStringLiteral("nameAZ"));
         },
         1},
        {"an artefact removed where its list stands, then largest first",
         [&] {
             // beta loses its larger or smaller folder with no new list being published by the
             // test, and its card is open. The sort has to carry the shortened block of artefact
             // rows along with the card.
             store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({standardizedPath(b.artifacts[0].path)}));
             model.selectSort(QStringLiteral("sizeDesc"));
         },
         1},
        {"saved rows published anew, then oldest first",
         [&] {
             auto rows = store->lastScanRows();
             rows.projectGroups.push_back(group("zeta", {{"build", SafetyLevel::safe}}));
             store->setLastScanRows(rows);
             model.selectSort(QStringLiteral("dateOldest"));
         },
         1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared per step because the expected number belongs to one step and not to the
        // sequence.
        reset.clear();
        step.act();
        EXPECT_EQ(reset.count(), step.resets);
        expectWhatMakingTheListAgainGives();
    }
}

// Every card of a group draws the one icon value made for it: a tick, a
// sort, a filter or the group published again unchanged in what the icon
// shows reuses it, not a copy of the whole group per card and change.
TEST_F(DevToolsViewModelTest, ACardsIconValueIsMadeOncePerPublicationOfItsGroup) {
    model.selectFilter(QStringLiteral("all"));
    auto a = group("A", {{"node_modules", SafetyLevel::safe}, {"target", SafetyLevel::medium}});
    store->setProjectGroups({a, group("B", {{"vendor", SafetyLevel::safe}})});
    const auto icon = [&] { return drawn("project:" + a.id(), DevToolsListModel::IconSourceRole); };
    // Kept for the rest of the test. QVariant shares a payload of this size between copies, so
    // equal constData() addresses below mean the very same value, and holding this copy keeps its
    // address from being used again.
    const auto first = icon();
    ASSERT_EQ(first.metaType(), QMetaType::fromType<ProjectGroup>());
    // What the brand icon reads: the root, the types and the largest folder.
    const auto& carried = *static_cast<const ProjectGroup*>(first.constData());
    EXPECT_EQ(carried.rootPath, a.rootPath);
    // The value carries one folder and not the whole group: target, which weighs 3000 against 2000
    // for node_modules. Its artefact list is thus much shorter than the group's and must not be
    // read as the full one.
    ASSERT_EQ(carried.artifacts.size(), 1u);
    EXPECT_EQ(carried.artifacts[0].path, a.artifacts[1].path);

    model.toggleRow(rowOf("project:" + a.id()));
    model.selectSort(QStringLiteral("nameAZ"));
    model.selectFilter(QStringLiteral("safe"));
    // A has a safe folder, so its card is still listed under Safe and the lookup by key holds.
    // None of the three changes touched what the icon is made from.
    EXPECT_EQ(icon().constData(), first.constData());

    // Published again as it was (enrichment's git states): the same value.
    auto enriched = store->projectGroups();
    // A git state is not part of what the icon reads, so the cached value must survive although
    // the list around it is a new one.
    enriched[0].artifacts[0].gitStatus = GitWorktreeStatus::dirty;
    store->setProjectGroups(enriched);
    EXPECT_EQ(icon().constData(), first.constData());

    // Published again with another largest folder: a new value that says so.
    a.artifacts[0].sizeBytes = 1'000'000;
    store->setProjectGroups({a});
    const auto republished = icon();
    EXPECT_EQ(static_cast<const ProjectGroup*>(republished.constData())->artifacts[0].path, a.artifacts[0].path);

    // Its largest folder cleaned away: the project is still the kind it
    // was, so its icon stays.
    model.selectFilter(QStringLiteral("all"));
    auto cleaned = a;
    cleaned.artifacts.erase(cleaned.artifacts.begin());
    store->setProjectGroups({cleaned});
    // The icon still names node_modules, which the group no longer holds. The folder in the value
    // is thus a sign of the project's kind and must not be taken for one that exists.
    EXPECT_EQ(static_cast<const ProjectGroup*>(icon().constData())->artifacts[0].path, a.artifacts[0].path);
}

}  // namespace
}  // namespace vantorel::DevTools
