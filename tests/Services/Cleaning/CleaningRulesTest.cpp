/*
 * Pins the rules that turn scan results into deletion candidates, plans, warnings and duplicate
 * removals. Small builders make the scan records with plain defaults, and a test then sets the
 * fields its rule reads. Paths are invented, and existence, policy and re-check answers are
 * supplied by the tests. The spelling of a path matters throughout: some results keep it as given,
 * while others compare or return its standardized form.
 */
#include <gtest/gtest.h>

#include "Services/Cleaning/CleaningRules.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Utilities/StandardizedPath.h"

using namespace vantorel;
using namespace vantorel::CleaningRules;
namespace fs = std::filesystem;

namespace {

// The default headline reappears as the title of the tool candidates further down, where it tells
// them from artefacts and caches.
SafetyInfo safety(SafetyLevel level, std::string headline = "Headline") {
    return {level, std::move(headline), "Why", "", std::string("reinstall")};
}

// Dates are all equal, so no expected order can come from them.
CacheLocation location(const fs::path& path, int64_t bytes, std::string folder) {
    return {path, bytes, Date{}, std::move(folder)};
}

// sizes may be empty or name only some of the paths, which is how the tests see what becomes of a
// total that is not broken down.
DevTool tool(const std::string& key, std::vector<fs::path> paths, int64_t total, std::map<std::string, int64_t> sizes,
             bool detected = true, SafetyLevel level = SafetyLevel::safe) {
    return DevTool::make(key, key, std::move(paths), total, std::move(sizes), Date{}, false, detected, safety(level),
                         ReinstallSafetyStatus::notApplicable);
}

// The defaults describe an artefact that can be reinstalled and lies in a clean worktree. The
// other two statuses are for tests of those rules.
ProjectCacheArtifact artifact(const fs::path& path, int64_t bytes,
                              ReinstallSafetyStatus reinstall = ReinstallSafetyStatus::reinstallable,
                              GitWorktreeStatus git = GitWorktreeStatus::clean) {
    ProjectCacheArtifact a;
    a.path = path;
    a.projectRoot = path.parent_path();
    a.sizeBytes = bytes;
    a.safetyInfo = safety(SafetyLevel::safe, "Build output");
    a.reinstallSafety = reinstall;
    a.gitStatus = git;
    return a;
}

DeletionCandidate candidate(const fs::path& path, int64_t bytes, SafetyLevel level = SafetyLevel::safe) {
    DeletionCandidate c;
    c.title = path.filename().string();
    c.path = path;
    c.sizeBytes = bytes;
    c.safetyInfo = safety(level);
    return c;
}

// Lists and selections a test fills, viewed as the rules' sources.
struct Selection {
    std::vector<CacheItem> caches;
    std::vector<DevTool> tools;
    std::vector<SimulatorDevice> devices;
    std::vector<SimulatorRuntime> runtimes;
    std::vector<ProjectGroup> groups;
    std::map<std::string, GitWorktreeStatus> statuses;
    std::set<std::string> cacheIDs, toolIDs, deviceIDs, runtimeIDs, artifactIDs;

    // The values go in by position, so their order must follow the fields of SelectionSources.
    SelectionSources sources() const {
        return {caches,  tools,     devices,    runtimes,    groups,          statuses, cacheIDs,
                toolIDs, deviceIDs, runtimeIDs, artifactIDs, "/Users/tester", {}};
    }
};

}  // namespace

TEST(CacheLocationLabel, NamesWhatLiesBelowTheAppFolder) {
    // The label is the part of the path below the app's folder: .../Foo/Cache/Data with folder Foo
    // gives "Cache/Data". When nothing lies below it, or the folder is not in the path at all, the
    // folder name itself is the label.
    const struct {
        const char* path;
        const char* folder;
        const char* label;
    } cases[] = {
        {"/Users/t/Library/Application Support/Foo/Cache/Data", "Foo", "Cache/Data"},
        {"/Users/t/Library/Application Support/Foo", "Foo", "Foo"},
        {"/Users/t/Library/Caches/Foo", "Foo", "Foo"},
        {"/Users/t/Library/Application Support/Bar/Cache", "Foo", "Foo"},
        {"/x", "Foo", "Foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(cacheLocationLabel(location(c.path, 1, c.folder)), c.label) << c.path;
}

TEST(SelectionCandidates, OneCandidatePerCacheLocationUnderOneTitle) {
    Selection s;
    const fs::path base = "/Users/t/Library/Application Support/Foo";
    s.caches.emplace_back(
        "foo",
        std::vector<CacheLocation>{location(base / "Cache/Data", 30, "Foo"), location(base / "GPUCache", 10, "Foo"),
                                   location(base / "Code Cache", 20, "Foo")},
        "Foo", true, safety(SafetyLevel::safe, "Foo"));
    // The second ID matches no row. It must be ignored, as a selection can name something that the
    // lists do not hold.
    s.cacheIDs = {s.caches[0].id(), "no-such-row"};

    const auto candidates = selectionCandidates(s.sources());

    // One selected row with three folders yields three candidates, since each folder is deleted by
    // itself.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].subtitle, "Cache/Data");
    EXPECT_EQ(candidates[1].sizeBytes, 20);  // largest first
    EXPECT_EQ(candidates[2].subtitle, "GPUCache");
    for (const auto& c : candidates) EXPECT_EQ(c.title, candidates[0].title);
}

TEST(SelectionCandidates, APathSelectedTwiceIsListedOnceAsTheEarlierKind) {
    Selection s;
    const fs::path shared = "/Users/t/app/node_modules";
    s.caches.emplace_back(std::optional<std::string>{}, location(shared, 70, "app"), "App", true,
                          safety(SafetyLevel::medium, "App cache"));
    // The same path again, this time as an artefact of 999 bytes. The 70 expected below shows that
    // sizes are neither added up nor replaced by the later kind.
    s.groups.push_back({"app", "/Users/t/app", {ProjectType::node}, {artifact(shared, 999)}});
    s.cacheIDs = {s.caches[0].id()};
    s.artifactIDs = {shared.string()};

    const auto candidates = selectionCandidates(s.sources());

    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].title, "App");  // the cache headline, from the app name
    EXPECT_EQ(candidates[0].sizeBytes, 70);
    EXPECT_EQ(candidates[0].safetyInfo.level, SafetyLevel::medium);
}

TEST(SelectionCandidates, ToolSizesDevicesAndUndetectedTools) {
    Selection s;
    // "two" has a total of 40 but no size for either path, so its candidates show 0 and do not
    // guess a split. "single" has just one path, which can take the whole 25.
    s.tools = {tool("two", {"/a/one", "/a/two"}, 40, {}), tool("single", {"/b/only"}, 25, {}),
               tool("gone", {"/c/x"}, 5, {{"/c/x", 5}}, false)};
    SimulatorDevice device;
    device.id = "D1";
    // The "./" is there to be removed: the candidate is looked up below as /sim/Devices/D1.
    device.folderURL = "/sim/./Devices/D1";
    s.devices = {device};
    for (const auto& t : s.tools) s.toolIDs.insert(t.id);
    s.deviceIDs = {"D1"};
    // Only one of the tool's two paths has a status, so the other must come out as unknown and not
    // as clean.
    s.statuses = {{"/a/one", GitWorktreeStatus::dirty}};

    const auto candidates = selectionCandidates(s.sources());

    // Keyed by path, so the checks do not depend on the order of several candidates of size 0.
    std::map<std::string, DeletionCandidate> byPath;
    for (const auto& c : candidates) byPath[c.path.string()] = c;
    ASSERT_EQ(byPath.size(), 4u);
    EXPECT_EQ(byPath["/a/one"].sizeBytes, 0);
    EXPECT_EQ(byPath["/a/one"].gitStatus, GitWorktreeStatus::dirty);
    EXPECT_EQ(byPath["/a/two"].gitStatus, GitWorktreeStatus::unknown);
    EXPECT_EQ(byPath["/b/only"].sizeBytes, 25);
    EXPECT_EQ(byPath["/sim/Devices/D1"].sizeBytes, 0);
    // Clean although the status map holds no entry for it, unlike the tool path above.
    EXPECT_EQ(byPath["/sim/Devices/D1"].gitStatus, GitWorktreeStatus::clean);
    EXPECT_FALSE(byPath.contains("/c/x"));

    // Totals count selected rows, not paths: three tools and one device make 4. They also use each
    // tool's full total, so the 70 bytes here exceed the 25 that the candidates add up to.
    const auto totals = selectionTotals(s.sources());
    EXPECT_EQ(totals, (SelectionTotals{4, 40 + 25 + 5}));  // the undetected tool counts
}

TEST(CacheReinstallStatus, DerivedDataNeverAsksTheEvaluator) {
    int asked = 0;
    const ReinstallEvaluator evaluator = [&](const fs::path&) {
        ++asked;
        return ReinstallSafetyStatus::missingLockfile;
    };
    // The capitals show that the folder name is matched in any letter case. The evaluator would
    // have answered missingLockfile, so this result cannot come from it.
    EXPECT_EQ(cacheReinstallStatus("/x/DERIVEDDATA", evaluator), ReinstallSafetyStatus::notApplicable);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(cacheReinstallStatus("/x/node_modules", evaluator), ReinstallSafetyStatus::missingLockfile);
}

TEST(PermanentRemovals, OnlySimulatorsAndRuntimesArePermanent) {
    // The device is recognised from its path alone, as it is not in the set passed below. The
    // runtime's path is in that set.
    const auto device =
        candidate("/Users/t/Library/Developer/CoreSimulator/Devices/0A1B2C3D-0000-0000-0000-000000000001", 1);
    const auto runtime = candidate("/Library/Runtimes/iOS.simruntime", 1);
    const auto cache = candidate("/Users/t/Library/Caches/x", 1);
    EXPECT_EQ(permanentlyDeletedIDs({device, runtime, cache}, {"/Library/Runtimes/iOS.simruntime"}),
              (std::set<std::string>{device.id(), runtime.id()}));
    EXPECT_TRUE(permanentlyDeletedIDs({cache}, {}).empty());
}

TEST(SafeCleanupCandidates, ArtefactWinsOverCacheAndTiesKeepCollectionOrder) {
    const fs::path shared = "/Users/t/app/.cache";
    std::vector<CacheItem> caches{CacheItem(std::nullopt, location(shared, 50, "app"), "App", false,
                                            safety(SafetyLevel::safe), ReinstallSafetyStatus::notApplicable,
                                            GitWorktreeStatus::clean)};
    std::vector<DevTool> tools{tool("t", {"/tool/a"}, 50, {{"/tool/a", 50}})};
    std::vector<ProjectGroup> groups{{"app", "/Users/t/app", {ProjectType::node}, {artifact(shared, 50)}}};
    std::map<std::string, GitWorktreeStatus> statuses{{"/tool/a", GitWorktreeStatus::clean}};
    // Runs the same data with and without project artefacts. With them, the artefact takes the
    // shared path and the cache entry for it is dropped. Without them, the cache entry takes its
    // place, but behind the tool. All sizes are 50, so only the collection order of projects,
    // tools and caches decides.
    for (const bool projects : {true, false}) {
        // The filters accept everything, so an entry can only be lost as a duplicate.
        SafeCleanupSources sources{caches,
                                   tools,
                                   groups,
                                   statuses,
                                   "/Users/t",
                                   projects,
                                   [](const CacheItem&) { return true; },
                                   [](const DevTool&) { return true; },
                                   [](const ProjectCacheArtifact&) { return true; },
                                   [](const fs::path&) { return true; },
                                   [](const fs::path&) { return true; },
                                   {}};
        const auto candidates = safeCleanupCandidates(sources);
        ASSERT_EQ(candidates.size(), 2u) << projects;
        EXPECT_EQ(candidates[0].path, projects ? shared : fs::path("/tool/a"));
        EXPECT_EQ(candidates[0].title, projects ? "Build output" : "Headline");
        EXPECT_EQ(candidates[1].path, projects ? fs::path("/tool/a") : shared);
    }
}

TEST(SafeCleanupCandidates, EveryRuleAndTheOrderArePinned) {
    const std::string home = "/Users/t";
    const fs::path installEntry = MacOSInstallLeftovers::root() / "Staged";
    ProjectGroup group{"p", home + "/p", {ProjectType::node}, {}};
    // "target" is turned down by the artefact filter and "build" by the reachability test,
    // although both are larger than node_modules. That one goes in with Git status unknown and
    // comes out clean, so the candidate does not carry the artefact's own status.
    group.artifacts = {
        artifact(home + "/p/node_modules", 30, ReinstallSafetyStatus::reinstallable, GitWorktreeStatus::unknown),
        artifact(home + "/p/target", 90), artifact(home + "/q/build", 80)};
    // Both cargo folders become candidates with their own sizes, 40 and 30. The second tool is
    // filtered out despite being the largest entry of all.
    std::vector<DevTool> tools{tool("cargo", {home + "/.cargo/registry", home + "/.cargo/git"}, 70,
                                    {{home + "/.cargo/registry", 40}, {home + "/.cargo/git", 30}}),
                               tool("skipped", {home + "/.skipped"}, 99, {})};
    // Of the first item's seven folders only a and ./b survive. "refused" fails the policy,
    // "locked" is unreachable and the Staged entry is install data. The last two repeat the
    // artefact's path and, once "./" is removed, the tool's registry path. The second item is
    // dropped as a whole by the item filter.
    std::vector<CacheItem> caches{
        CacheItem(std::string("app"),
                  std::vector<CacheLocation>{
                      location(home + "/Library/Caches/a", 30, "a"), location(home + "/Library/Caches/./b", 50, "b"),
                      location(home + "/Library/Caches/refused", 60, "refused"),
                      location(home + "/Library/Caches/locked", 70, "locked"), location(installEntry, 75, "Staged"),
                      location(home + "/p/node_modules", 20, "node_modules"),
                      location(home + "/.cargo/./registry", 20, "registry")},
                  "App", false, safety(SafetyLevel::safe), ReinstallSafetyStatus::notApplicable,
                  GitWorktreeStatus::clean),
        CacheItem(std::nullopt, location(home + "/Library/Caches/uncounted", 95, "uncounted"), "Other", false,
                  safety(SafetyLevel::safe), ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean)};
    // Only the registry folder has a status, so the git folder is expected as unknown.
    std::map<std::string, GitWorktreeStatus> statuses{{home + "/.cargo/registry", GitWorktreeStatus::clean}};
    // Records the policy questions in call order. The final check shows that "locked" is not asked
    // about, while paths already taken by a project or a tool still are, so duplicates are dropped
    // after the question.
    std::vector<std::string> offeredAsked;
    // The callbacks go in by position. The first three pick items, tools and artefacts, the fourth
    // tests reachability and the fifth is the policy for cache folders. The last gives a reinstall
    // status: it replaces the caches' notApplicable with reinstallable, while the tools keep
    // theirs.
    SafeCleanupSources sources{
        caches,
        tools,
        {group},
        statuses,
        home,
        true,
        [](const CacheItem& item) { return item.appName != "Other"; },
        [](const DevTool& t) { return t.paths.front().filename() != ".skipped"; },
        [](const ProjectCacheArtifact& a) { return a.path.filename() != "target"; },
        [](const fs::path& url) { return url.filename() != "build" && url.filename() != "locked"; },
        [&](const fs::path& url) {
            offeredAsked.push_back(url.string());
            return url.filename() != "refused";
        },
        [](const fs::path&) { return ReinstallSafetyStatus::reinstallable; }};
    const auto candidates = safeCleanupCandidates(sources);

    // The expected paths are written as the sources gave them, so ./b keeps its "./" although the
    // policy saw the standardized form.
    const struct {
        std::string path;
        std::string title;
        int64_t bytes;
        GitWorktreeStatus git;
        ReinstallSafetyStatus reinstall;
    } expected[] = {
        // Largest first; equal sizes keep projects, then tools, then caches.
        {home + "/Library/Caches/./b", "App", 50, GitWorktreeStatus::clean, ReinstallSafetyStatus::reinstallable},
        {home + "/.cargo/registry", "Headline", 40, GitWorktreeStatus::clean, ReinstallSafetyStatus::notApplicable},
        {home + "/p/node_modules", "Build output", 30, GitWorktreeStatus::clean, ReinstallSafetyStatus::reinstallable},
        {home + "/.cargo/git", "Headline", 30, GitWorktreeStatus::unknown, ReinstallSafetyStatus::notApplicable},
        {home + "/Library/Caches/a", "App", 30, GitWorktreeStatus::clean, ReinstallSafetyStatus::reinstallable},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the number of
    // candidates.
    ASSERT_EQ(candidates.size(), std::size(expected));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_EQ(candidates[i].path.string(), expected[i].path) << i;
        EXPECT_EQ(candidates[i].title, expected[i].title) << i;
        EXPECT_EQ(candidates[i].sizeBytes, expected[i].bytes) << i;
        EXPECT_EQ(candidates[i].gitStatus, expected[i].git) << i;
        EXPECT_EQ(candidates[i].reinstallSafety, expected[i].reinstall) << i;
    }
    // Only reachable cache folders are put to the policy, standardized; an
    // install-data entry is refused whatever the policy says.
    EXPECT_EQ(offeredAsked, (std::vector<std::string>{home + "/Library/Caches/a", home + "/Library/Caches/b",
                                                      home + "/Library/Caches/refused", installEntry.string(),
                                                      home + "/p/node_modules", home + "/.cargo/registry"}));
}

TEST(GitCleanCandidates, ADirtyFolderKeepsItsWholeToolOut) {
    const std::vector<DeletionCandidate> candidates{candidate("/t/a", 3), candidate("/t/b", 2), candidate("/c", 1)};
    // The two folders of this tool stand or fall together. "/c" belongs to no tool and is judged
    // alone.
    const std::vector<std::vector<std::string>> tools{{"/t/a", "/t/b"}};
    // A folder without a status counts against its tool just like a dirty one. In the last case
    // /t/b has none, so /t/a is left out although it is clean. With no statuses at all, nothing is
    // kept.
    const struct {
        std::map<std::string, GitWorktreeStatus> statuses;
        std::vector<std::string> kept;
    } cases[] = {
        {{}, {}},
        {{{"/t/a", GitWorktreeStatus::clean}, {"/t/b", GitWorktreeStatus::clean}, {"/c", GitWorktreeStatus::clean}},
         {"/t/a", "/t/b", "/c"}},
        {{{"/t/a", GitWorktreeStatus::dirty}, {"/t/b", GitWorktreeStatus::clean}, {"/c", GitWorktreeStatus::clean}},
         {"/c"}},
        {{{"/t/a", GitWorktreeStatus::clean}, {"/c", GitWorktreeStatus::clean}}, {"/c"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> kept;
        for (const auto& k : gitCleanCandidates(candidates, c.statuses, tools)) kept.push_back(k.path.string());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(DeletionPlan, EachStandardizedPathIsSentOnceWithTheLaterNameAndSize) {
    auto first = candidate("/x/./a", 10);
    auto second = candidate("/x/a", 30);
    second.title = "later";
    // "/x/./a" and "/x/a" become one entry at the place of the first, so the plan holds two paths
    // for three candidates.
    const auto plan = deletionPlan({first, second, candidate("/x/b", 5)});
    EXPECT_EQ(plan.urls, (std::vector<fs::path>{"/x/a", "/x/b"}));
    EXPECT_EQ(plan.names.at("/x/a"), "later");
    EXPECT_EQ(plan.sizes.at("/x/a"), 30);
    // A repeated path is counted once, with its first size: 10 + 5 = 15. The sizes map keeps the
    // later 30 for the same path.
    EXPECT_EQ(plan.totalBytes, 15);
    EXPECT_EQ(uniqueStandardizedPaths({first, second}), (std::vector<std::string>{"/x/a"}));
}

TEST(MovedTotal, CountsOnlyPlausibleCleanupsAndSaturates) {
    // No value means the cleanup is not counted. Zero, negative amounts and 3 trillion bytes are
    // turned down, while 2 trillion is still accepted. Near the cap the sum stops there: cap - 10
    // plus 1,000 gives the cap, not 990 more.
    const struct {
        int64_t current, bytes;
        std::optional<int64_t> total;
    } cases[] = {
        {100, 0, std::nullopt},
        {100, -5, std::nullopt},
        {100, 3'000'000'000'000, std::nullopt},
        {100, 2'000'000'000'000, 2'000'000'000'100},
        {100, 1, 101},
        {movedTotalCap - 10, 1'000, movedTotalCap},
    };
    for (const auto& c : cases) EXPECT_EQ(movedTotalAfter(c.current, c.bytes), c.total) << c.bytes;
}

TEST(Friction, EachConfirmationLooksAtItsOwnFlag) {
    // Each of these candidates carries a single warning sign, so a check that read the wrong field
    // would give a wrong answer for one of the others.
    auto unknown = candidate("/u", 1, SafetyLevel::unknown);
    auto lockless = candidate("/l", 1);
    lockless.reinstallSafety = ReinstallSafetyStatus::missingLockfile;
    auto dirty = candidate("/d", 1);
    dirty.gitStatus = GitWorktreeStatus::dirty;
    const auto plain = candidate("/p", 1);
    EXPECT_TRUE(needsSecondConfirmation({plain, unknown}));
    EXPECT_FALSE(needsSecondConfirmation({plain, lockless, dirty}));
    EXPECT_TRUE(needsReinstallFriction({plain, lockless}));
    EXPECT_FALSE(needsReinstallFriction({dirty}));
    EXPECT_TRUE(needsUncommittedGitFriction({dirty}));
    EXPECT_FALSE(needsUncommittedGitFriction({lockless, unknown}));
    // The simctl wording has to appear with true and stay out with false.
    EXPECT_NE(highRiskMessage(true).find("simctl"), std::string::npos);
    EXPECT_EQ(highRiskMessage(false).find("simctl"), std::string::npos);
    // The promise that files can be put back is expected with false; with true the text has to
    // mention simctl.
    EXPECT_NE(uncommittedGitMessage(false).find("so you can put them back"), std::string::npos);
    EXPECT_NE(uncommittedGitMessage(true).find("simctl"), std::string::npos);
}

TEST(VisuallyRemoved, EveryTargetPathOfTheRowMustBeHidden) {
    // The arguments are the row's paths, the target paths and the hidden paths. A row of /a, /b
    // and /other is gone once /a and /b are hidden, because /other is no target. A row without
    // paths, or with none among the targets, stays visible, so an empty match does not count as
    // complete.
    const std::set<std::string> targets{"/a", "/b"};
    EXPECT_FALSE(isVisuallyRemoved({}, targets, targets));
    EXPECT_FALSE(isVisuallyRemoved({"/a", "/b"}, targets, {"/a"}));
    EXPECT_TRUE(isVisuallyRemoved({"/a", "/b", "/other"}, targets, {"/a", "/b"}));
    EXPECT_FALSE(isVisuallyRemoved({"/other"}, targets, targets));
    EXPECT_FALSE(isVisuallyRemoved({"/a"}, {}, {"/a"}));
}

namespace {

// The path serves as the id that the tests compare. Component paths are set only when given, which
// leaves LargeFile::make its own default for plain files.
LargeFile largeFile(const std::string& id, std::vector<fs::path> parts = {}) {
    LargeFile::Fields fields;
    fields.path = id;
    if (!parts.empty()) fields.componentPaths = std::move(parts);
    return LargeFile::make(std::move(fields));
}

// The keeper is plain text and need not be one of the copies. The refusal case relies on that.
DuplicateCopySet copySet(const std::string& id, const std::vector<std::string>& copies, const std::string& keeper) {
    DuplicateCopySet set{id, {}, keeper};
    for (const auto& copy : copies) set.copies.push_back(largeFile(copy));
    return set;
}

// Keeps the order, so comparing ids checks the sequence as well as the content.
std::vector<std::string> ids(const std::vector<LargeFile>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.id);
    return out;
}

}  // namespace

TEST(DuplicateTargets, EverySetKeepsExactlyOneCopy) {
    const std::vector<DuplicateCopySet> sets{copySet("g1", {"/a1", "/a2", "/a3"}, "/a1"),
                                             copySet("g2", {"/b1", "/b2"}, "/b2"),
                                             copySet("g3", {"/c1", "/c2"}, "/nowhere")};
    // For g1 the choice /a3 replaces the default keeper, so /a1 and /a2 go. For g2 the choice is
    // not a copy, so the default /b2 stays. For g3 neither the choice nor the default is a copy,
    // and the whole set is refused because no copy would be sure to remain.
    const auto chosen = duplicateTargets(sets, {{"g1", "/a3"}, {"g2", "/not-a-copy"}, {"g3", "/also-not"}});
    EXPECT_EQ(ids(chosen.targets), (std::vector<std::string>{"/a1", "/a2", "/b1"}));
    EXPECT_EQ(chosen.refusedSetIDs, (std::vector<std::string>{"g3"}));
    // Without choices the default keepers apply, and g3 still yields nothing.
    EXPECT_EQ(ids(duplicateTargets(sets, {}).targets), (std::vector<std::string>{"/a2", "/a3", "/b1"}));

    // What the re-check reads: each set's keeper and extras, the refused set left out.
    ASSERT_EQ(chosen.removals.size(), 2u);
    EXPECT_EQ(chosen.removals[0].keeper.id, "/a3");
    EXPECT_EQ(ids(chosen.removals[0].extras), (std::vector<std::string>{"/a1", "/a2"}));
    const auto reads = duplicateRecheckSets(chosen.removals);
    // Only the two accepted sets are read again, so index 1 is g2.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].id, "g2");
    EXPECT_EQ(reads[1].keeperPath, "/b2");
    EXPECT_EQ(reads[1].copyPaths, (std::vector<std::string>{"/b1"}));
}

TEST(DuplicateTargets, ACopyMovesOnlyWhenTheRecheckVouchesForItAndForItsKeeper) {
    const auto chosen = duplicateTargets(
        {copySet("intact", {"/a1", "/a2", "/a3"}, "/a1"), copySet("keeperGone", {"/b1", "/b2"}, "/b1"),
         copySet("oneCopyChanged", {"/c1", "/c2", "/c3"}, "/c1"), copySet("keeperChanged", {"/e1", "/e2"}, "/e1"),
         copySet("unanswered", {"/d1", "/d2"}, "/d1")},
        {});
    // Answers are matched to the removals by position. The first value vouches for the keeper, the
    // list for the extras in their order, and the third, where given, tells a keeper that is gone
    // from one that changed. There are four answers for five sets, so the last set has none and
    // its copy is skipped for safety.
    const auto rechecked = recheckedDuplicateTargets(
        chosen.removals, {{true, {true, true}}, {false, {false}, false}, {true, {false, true}}, {false, {false}}});

    // A changed copy holds back only itself: /c2 stays while /c3 still moves. A keeper that fails
    // holds back all the extras of its set.
    EXPECT_EQ(ids(rechecked.targets), (std::vector<std::string>{"/a2", "/a3", "/c3"}));
    std::vector<std::pair<std::string, std::string>> skipped;
    for (const auto& skip : rechecked.skipped) {
        skipped.emplace_back(skip.path, skip.reason);
        EXPECT_TRUE(skip.isUserVisible) << skip.path;
        EXPECT_EQ(skip.route, DeletionRoute::userSelected(false, false)) << skip.path;
    }
    EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                           {"/b2", duplicateKeeperGone},
                           {"/c2", duplicateCopyChanged},
                           {"/e2", duplicateKeeperChanged},
                           {"/d2", SkippedDeletionItem::skippedForSafety},
                       }));
    EXPECT_EQ(rechecked.skipped[0].displayName, "b2");
}

TEST(ClearedLargeFiles, ARowGoesOnlyWhenEveryPartIsDeletedOrMissing) {
    const auto pair = largeFile("/vm", {"/vm/disk1", "/vm/disk2"});
    const auto untouched = largeFile("/other");
    std::set<fs::path> onDisk{"/vm/disk2", "/other"};
    int probes = 0;
    const PathTest exists = [&](const fs::path& p) {
        ++probes;
        return onDisk.contains(p);
    };
    // disk1 was deleted but disk2 is still on disk, so the row stays.
    EXPECT_TRUE(clearedLargeFiles({pair, untouched}, {"/vm/disk1"}, exists).empty());
    onDisk.erase("/vm/disk2");
    // Now disk2 is missing although it was not reported as deleted, and that counts as cleared
    // too.
    EXPECT_EQ(ids(clearedLargeFiles({pair, untouched}, {"/vm/disk1"}, exists)), (std::vector<std::string>{"/vm"}));
    // Reset so that only the next call is counted.
    probes = 0;
    EXPECT_TRUE(clearedLargeFiles({untouched}, {}, exists).empty());
    EXPECT_EQ(probes, 0);  // a row with no deleted part is never looked up on disk
}

TEST(StandardizedKey, AgreesWithTheFullStandardization) {
    // Puts spellings that need work, such as dot segments, double slashes and trailing slashes,
    // beside some that need none. In "/.hidden/x" a dot follows a slash without being a dot
    // segment, so a quick test for "/." must not change that path.
    for (const char* path :
         {"/a/b", "/a/./b", "/a/../b", "/a//b", "/a/b/", "/a/b/.", "/a/b/..", "/", "rel/x", "/.hidden/x"})
        EXPECT_EQ(standardizedKey(path), standardizedPath(path)) << path;
}
