/*
 * Checks that resetting a row to automatic drops the user's override and puts back the verdict
 * from the bundled explanation database. An override is visible in two places, the overrides store
 * with its file and the path set kept by KestroStore, and the tests compare both. A test writes
 * the file first and then creates the store, which takes its path set from it. Dev tools are reset
 * by id, project artefacts by id or by position, and targets that don't exist must leave rows and
 * overrides alone.
 */
#include "StoreFixture.h"

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel::testing {
namespace {

// Each test writes its own overrides file; none outlives it.
class OverrideResetTest : public StoreTest {
protected:
    // The file goes first and the loaded entries second, so nothing cached can reach the next
    // test. The error_code form keeps a missing file from throwing.
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove(AppSupportFolder::url() / UserOverridesStore::fileName, error);
        UserOverridesStore::store().forgetLoadedEntries();
    }

    // Each call replaces the whole file, since it starts from an empty object. Loaded entries are
    // dropped after the write so the next read sees the new content.
    static void writeOverrides(const std::vector<std::filesystem::path>& paths) {
        nlohmann::json file = nlohmann::json::object();
        for (const auto& path : paths)
            file[UserOverridesStore::canonicalKey(path)] = {
                {"overrideTag", "medium"}, {"overrideDate", "2026-01-01T00:00:00Z"}, {"originalTag", "safe"}};
        ASSERT_TRUE(AtomicFile::write(AppSupportFolder::url() / UserOverridesStore::fileName, file.dump()));
        UserOverridesStore::store().forgetLoadedEntries();
    }

    // Uses the same canonical form as the file's keys, so the tests compare like with like and
    // order plays no part.
    static std::set<std::string> keys(const std::vector<std::filesystem::path>& paths) {
        std::set<std::string> result;
        for (const auto& path : paths) result.insert(UserOverridesStore::canonicalKey(path));
        return result;
    }

    static SafetyInfo explained(const std::string& key, std::optional<std::string> reinstall = {}) {
        const auto* record = ExplanationDatabase::matchBundledDatabase(key);
        // An EXPECT is used because fatal assertions need a function returning void. An unknown
        // key fails the test and yields an empty verdict instead of a null dereference.
        EXPECT_NE(record, nullptr) << key;
        return record ? ExplanationDatabase::safetyInfo(*record, std::move(reinstall)) : SafetyInfo{};
    }
};

TEST_F(OverrideResetTest, ResettingADevToolRemovesOnlyItsFirstFolderOverrideAndTakesTheScanVerdict) {
    const auto first = home.makeFolder(".npm/_cacache");
    const auto second = home.makeFolder(".npm/_other");
    const auto elsewhere = home.makeFolder(".cache/elsewhere");
    writeOverrides({first, second, elsewhere});
    auto store = makeStore();
    ASSERT_EQ(store->userOverridePaths(), keys({first, second, elsewhere}));

    // The tool has two overridden folders but only the first one's override belongs to the row, so
    // the entry for second must survive the reset.
    const auto npm = DevTool::make("npm-cache", "npm Cache", {first, second}, 20, {}, Date{}, false, true,
                                   safety(SafetyLevel::medium), ReinstallSafetyStatus::notApplicable);
    const auto other = devTool("other", {elsewhere});
    // The tool is placed second, so a reset that changed the wrong row would show up in the check
    // on the first.
    store->setDevTools({other, npm});

    store->resetDevToolToAutomatic(npm.id);
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), keys({second, elsewhere}));
    EXPECT_EQ(store->userOverridePaths(), keys({second, elsewhere}));
    ASSERT_EQ(store->devTools().size(), 2u);
    EXPECT_EQ(store->devTools()[1].safetyInfo, explained("npm-cache"));
    EXPECT_EQ(store->devTools()[1].toolName, "npm Cache");
    EXPECT_EQ(store->devTools()[0], other) << "other rows are untouched";
}

TEST_F(OverrideResetTest, ResettingAnUnknownOrFolderlessDevToolChangesNothing) {
    const auto folder = home.makeFolder(".cache/kept");
    writeOverrides({folder});
    auto store = makeStore();
    const auto folderless = devTool("empty", {});
    const auto kept = devTool("kept", {folder});
    store->setDevTools({folderless, kept});
    const auto before = store->devTools();
    // Created after the rows are set, so that change is not counted and a count of 0 refers to the
    // two resets alone.
    QSignalSpy changes(store.get(), &KestroStore::devToolsChanged);

    store->resetDevToolToAutomatic(folderless.id);
    store->resetDevToolToAutomatic("dev:gone:/nowhere");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store->devTools(), before);
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), keys({folder}));
}

TEST_F(OverrideResetTest, ResettingAnArtefactGivesSafeOrCheckFirstByItsReasonAlone) {
    const auto root = home.makeFolder("Projects/web");
    auto group = project(root, {"node_modules", "venv", ".next"});
    group.artifacts[0].kind = DeletableArtifactKind::nodeModules;
    // All three artefacts start at unknown, so a level of safe or medium afterwards must come from
    // the reset.
    group.artifacts[0].safetyInfo = safety(SafetyLevel::unknown);
    group.artifacts[0].safetyInfo.reinstallCommand = "cd \"" + root.string() + "\" && npm install";
    group.artifacts[1].kind = DeletableArtifactKind::venv;  // the database itself says Check First
    group.artifacts[1].safetyInfo = safety(SafetyLevel::unknown);
    group.artifacts[2].kind = DeletableArtifactKind::nextBuild;
    // The one artefact with a reason. It ends at medium, while the two without a reason end at
    // safe.
    group.artifacts[2].checkFirstReason = ProjectCheckFirstReason::usedRecently;
    group.artifacts[2].safetyInfo = safety(SafetyLevel::unknown);
    // Git found the work tree clean: nothing but the reason holds a level.
    for (auto& artifact : group.artifacts) artifact.gitStatus = GitWorktreeStatus::clean;
    const auto otherGroup = project(home.makeFolder("Projects/other"), {"node_modules"});
    writeOverrides(
        {group.artifacts[0].path, group.artifacts[1].path, group.artifacts[2].path, otherGroup.artifacts[0].path});
    auto store = makeStore();
    store->setProjectGroups({otherGroup, group});

    store->resetProjectArtifactToAutomatic(group.id(), group.artifacts[0].id());
    // The local group still holds the original command, which the expected verdict needs because
    // the database record is combined with the row's own reinstall command.
    auto modules = explained("node_modules", group.artifacts[0].safetyInfo.reinstallCommand);
    EXPECT_EQ(store->projectGroups()[1].artifacts[0].safetyInfo, modules) << "reinstall command kept";

    // Same group and the venv at index 1, this time by position, so the overload taking indexes is
    // covered as well.
    store->resetProjectArtifactToAutomatic(1, 1);
    auto venv = explained("venv");
    // Confirms that the database says medium. Without this, the expected safe level would not show
    // that the reset overrules the database.
    ASSERT_EQ(venv.level, SafetyLevel::medium);
    venv.level = SafetyLevel::safe;
    EXPECT_EQ(store->projectGroups()[1].artifacts[1].safetyInfo, venv) << "safe whatever the database says";

    store->resetProjectArtifactToAutomatic(1, 2);
    EXPECT_EQ(store->projectGroups()[1].artifacts[2].safetyInfo.level, SafetyLevel::medium);
    EXPECT_EQ(store->projectGroups()[1].artifacts[2].safetyInfo.headline, explained("next-build").headline);

    // Three of the four overrides are gone after three resets. The remaining one belongs to the
    // other group, although its artefact is also called node_modules.
    EXPECT_EQ(store->userOverridePaths(), keys({otherGroup.artifacts[0].path}));
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), keys({otherGroup.artifacts[0].path}));
    EXPECT_EQ(store->projectGroups()[0], otherGroup) << "other groups are untouched";
}

TEST_F(OverrideResetTest, ResettingAnArtefactOutOfRangeOrUnknownChangesNothing) {
    const auto group = project(home.makeFolder("Projects/app"), {"node_modules"});
    writeOverrides({group.artifacts[0].path});
    auto store = makeStore();
    store->setProjectGroups({group});
    QSignalSpy changes(store.get(), &KestroStore::projectGroupsChanged);

    // With one group holding one artefact, only 0, 0 is valid. Each pair steps just outside on one
    // side: -1 below, or 1, which equals the size.
    const std::pair<int, int> positions[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& [groupIndex, artifactIndex] : positions)
        store->resetProjectArtifactToAutomatic(groupIndex, artifactIndex);
    // A known group with an unknown artefact, then the reverse: both ids have to match before
    // anything changes.
    store->resetProjectArtifactToAutomatic(group.id(), "/nowhere/node_modules");
    store->resetProjectArtifactToAutomatic("/nowhere", group.artifacts[0].id());

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store->projectGroups(), std::vector<ProjectGroup>{group});
    EXPECT_EQ(store->userOverridePaths(), keys({group.artifacts[0].path}));
}

TEST_F(OverrideResetTest, AnOverrideUnderALinkedPathIsNotTheRowsOwn) {
    const auto root = home.makeFolder("Projects/real");
    home.makeFolder("Projects/real/node_modules");
    // Both paths lead to the same folder on disk, but the override is keyed by the linked spelling
    // and the row uses the real one.
    home.makeSymlink("Projects/linked", root);
    const auto linked = home.path("Projects/linked/node_modules");
    writeOverrides({linked});
    auto store = makeStore();
    auto group = project(root, {"node_modules"});
    group.artifacts[0].gitStatus = GitWorktreeStatus::clean;
    store->setProjectGroups({group});

    store->resetProjectArtifactToAutomatic(0, 0);
    // The linked entry survives because the two spellings have different keys. The row still takes
    // the database verdict, so a reset does not depend on finding an override to remove.
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), keys({linked}));
    EXPECT_EQ(store->userOverridePaths(), keys({linked}));
    EXPECT_EQ(store->projectGroups()[0].artifacts[0].safetyInfo, explained("node_modules"));
}

}  // namespace
}  // namespace vantorel::testing
