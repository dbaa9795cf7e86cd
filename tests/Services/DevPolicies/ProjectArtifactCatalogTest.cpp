/*
 * Pins down the catalog of project folders that can be rebuilt: its size and order, lookup by
 * folder name and by kind, the test for a project root, and the contents that forbid deletion.
 * Rules are identified by their position in the catalog, so inserting or moving one shifts the
 * numbers expected in several tests. The last test goes from the catalog to the evaluator, which
 * decides from the files next to an artifact whether it can be reinstalled.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// The catalog positions of the rules in a list.
std::vector<std::size_t> positions(const std::vector<ProjectArtifactRule>& found) {
    const auto& all = ProjectArtifactCatalog::rules();
    std::vector<std::size_t> result;
    // A rule that is not in the catalog gets the position one past the end, 47 at present, which
    // matches no expected list.
    for (const auto& rule : found)
        result.push_back(static_cast<std::size_t>(std::find(all.begin(), all.end(), rule) - all.begin()));
    return result;
}

std::vector<std::size_t> rulesNamed(const std::string& folderName) {
    const auto& byName = ProjectArtifactCatalog::rulesByFolderName();
    const auto found = byName.find(folderName);
    // An unknown name gives an empty list instead of an error, which the "node_modules/.vite" case
    // relies on.
    return found == byName.end() ? std::vector<std::size_t>{} : positions(found->second);
}

}  // namespace

TEST(ProjectArtifactCatalog, HoldsFortySevenRulesUnderThirtyNineFolderNames) {
    const auto& rules = ProjectArtifactCatalog::rules();
    // Fatal on purpose, since the lines below index up to rule 46.
    ASSERT_EQ(rules.size(), 47u);
    EXPECT_EQ(ProjectArtifactCatalog::rulesByFolderName().size(), 39u);
    EXPECT_EQ(ProjectArtifactCatalog::artifactFolderNames().size(), 39u);
    // The catalog keeps the {root} placeholder unfilled, and the quotes around it hold a path with
    // spaces together as one shell argument.
    EXPECT_EQ(rules[10].reinstall.text, "cd \"{root}\" && cargo build");
    EXPECT_EQ(rules[41].refuseWhenPresent,
              (std::vector<std::string>{"terraform.tfstate", "terraform.tfstate.backup", "environment"}));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_NE(rules[i].reinstall.kind, ReinstallInstruction::Kind::none) << i;
        // Both sides are booleans: the list is empty for every rule but 41.
        EXPECT_EQ(rules[i].refuseWhenPresent.empty(), i != 41) << i;
        // Medium applies to rule 41 and to 43 through 46; rule 42 between them is safe.
        EXPECT_EQ(rules[i].level, i == 41 || i >= 43 ? SafetyLevel::medium : SafetyLevel::safe) << i;
    }
}

TEST(ProjectArtifactCatalog, SharedFolderNamesKeepCatalogOrder) {
    struct Case {
        const char* name;
        std::vector<std::size_t> rules;
    };
    // The first five names cover 4, 3, 2, 2 and 2 rules, which is 8 more than one each. That is
    // the whole gap between 47 rules and 39 names, so no other name is shared.
    const Case cases[] = {
        {"target", {10, 26, 28, 29}},
        {"build", {18, 27, 40}},
        {".gradle", {19, 20}},
        {"Pods", {21, 22}},
        {"_build", {24, 39}},
        {"node_modules", {0}},
        {".vite", {9}},
        {"bundle", {33}},
        {"vendor", {32}},
        {"node_modules/.vite", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(rulesNamed(c.name), c.rules) << c.name;
    EXPECT_EQ(positions(ProjectArtifactCatalog::rules(DeletableArtifactKind::venv)),
              (std::vector<std::size_t>{11, 12}));
    // A lookup by kind is narrower than one by name: the folder name "target" has four rules, and
    // only 28 and 29 are of this kind.
    EXPECT_EQ(positions(ProjectArtifactCatalog::rules(DeletableArtifactKind::sbtTarget)),
              (std::vector<std::size_t>{28, 29}));
}

TEST(ProjectArtifactCatalog, RootsMatchByMarkersOrByVisibleExtensionsInAnyCase) {
    fixtures::TempHome home;
    home.writeFile("cs/APP.CSPROJ");
    // Has the right extension, but the leading dot hides the file, so the folder matches none of
    // the probed rules.
    home.writeFile("hidden/.app.csproj");
    home.writeFile("web/package.json", "{}");
    home.writeFile("nuxt/package.json", "{}");
    home.writeFile("nuxt/nuxt.config.ts");
    home.writeFile("infra/main.tf");
    const auto& rules = ProjectArtifactCatalog::rules();
    struct Case {
        const char* root;
        std::vector<std::size_t> matching;  // among rules 0, 2, 3, 30, 31, 35, 41, 45, 46
    };
    // Matches are collected in this order, so the expected lists must follow it.
    const std::vector<std::size_t> probed{0, 2, 3, 30, 31, 35, 41, 45, 46};
    // A package.json alone matches rule 0, and the config file in "nuxt" adds 2 and 3. A root that
    // does not exist simply matches nothing.
    const Case cases[] = {
        {"cs", {30, 31}}, {"hidden", {}}, {"web", {0}}, {"nuxt", {0, 2, 3}}, {"infra", {41}}, {"missing", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> matching;
        for (const auto i : probed)
            if (rules[i].matchesRoot(home.path(c.root))) matching.push_back(i);
        EXPECT_EQ(matching, c.matching) << c.root;
    }
}

TEST(ProjectArtifactCatalog, TerraformPluginsAreRefusedWhileTheyHoldState) {
    fixtures::TempHome home;
    const auto& terraform = ProjectArtifactCatalog::rules()[41];
    home.makeFolder("empty/.terraform");
    home.writeFile("state/.terraform/terraform.tfstate");
    home.writeFile("backup/.terraform/terraform.tfstate.backup");
    // Made as a folder, while the two state entries are files: any entry with a listed name
    // forbids deletion, whatever its type.
    home.makeFolder("env/.terraform/environment");
    EXPECT_FALSE(terraform.refusesArtifact(home.path("empty/.terraform")));
    for (const auto* held : {"state", "backup", "env"})
        EXPECT_TRUE(terraform.refusesArtifact(home.path(held) / ".terraform")) << held;
    // Rule 10 lists no forbidden names, so even a folder that does not exist is not refused.
    EXPECT_FALSE(ProjectArtifactCatalog::rules()[10].refusesArtifact(home.path("nowhere/target")));
}

TEST(ProjectArtifactCatalog, KindsAreEvaluatedByTheirOwnRules) {
    fixtures::TempHome home;
    home.writeFile("app/mix.exs");
    home.writeFile("app/mix.lock");
    home.writeFile("bare/mix.exs");
    home.writeFile("site/package.json", "{}");
    using K = DeletableArtifactKind;
    // The deps folder is never created, so the verdict comes from the project files beside it. The
    // mix.lock file is the only difference between "app" and "bare".
    EXPECT_EQ(ReinstallSafetyEvaluator::evaluate(K::elixirDeps, home.path("app/deps")),
              ReinstallSafetyStatus::reinstallable);
    EXPECT_EQ(ReinstallSafetyEvaluator::evaluate(K::elixirDeps, home.path("bare/deps")),
              ReinstallSafetyStatus::missingLockfile);
    // The same project without a lockfile gets two answers: its cache can be rebuilt regardless,
    // while node_modules below is reported as lacking a lockfile.
    EXPECT_EQ(ReinstallSafetyEvaluator::evaluate(K::viteCache, home.path("site/node_modules/.vite")),
              ReinstallSafetyStatus::reinstallable);
    EXPECT_EQ(ReinstallSafetyEvaluator::evaluateByFolderNameDeleting(home.path("site/node_modules")),
              ReinstallSafetyStatus::missingLockfile);
}
