/*
 * Checks how an artifact folder is judged reinstallable and how rules are found for it. A rule
 * pairs rebuild markers with lockfiles, and the evaluator looks for both beside the folder, in its
 * parent. The second test covers the step before that, picking the rules out of a catalog by the
 * folder's last path component.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

ProjectArtifactRule rule(std::string folder, std::vector<std::string> rebuildMarkers,
                         std::vector<std::string> lockfiles) {
    ProjectArtifactRule made;
    made.folder = std::move(folder);
    made.rebuildMarkers = std::move(rebuildMarkers);
    made.lockfiles = std::move(lockfiles);
    return made;
}

}  // namespace

TEST(ReinstallSafetyEvaluator, LooksOnlyAtTheProjectRootForMarkersAndLockfiles) {
    fixtures::TempHome home;
    const auto npm = rule("node_modules", {"package.json"}, {"package-lock.json", "yarn.lock"});
    const auto lockOnly = rule("vendor", {}, {"composer.lock"});
    const auto markerOnly = rule("build", {"build.gradle", "settings.gradle"}, {});
    const auto silent = rule("out", {}, {});
    // Each top-level folder here is one project root. Apart from inside/node_modules the judged
    // folders are never created, so a status depends on what lies next to them and not on their
    // own existence.
    home.writeFile("locked/package.json", "{}");
    home.writeFile("locked/yarn.lock");
    home.writeFile("unlocked/package.json", "{}");
    // A lockfile inside the folder itself proves nothing.
    home.writeFile("inside/node_modules/package-lock.json");
    home.writeFile("inside/package.json", "{}");
    home.writeFile("php/composer.lock");
    home.makeFolder("gradle/settings.gradle");  // a folder of the marker's name counts too

    struct Case {
        const char* name;
        std::vector<ProjectArtifactRule> rules;
        const char* folder;
        ReinstallSafetyStatus expected;
    };
    // One name out of a list is enough: locked has yarn.lock but no package-lock.json, and gradle
    // has settings.gradle but no build.gradle, yet both come out reinstallable. A list left empty
    // asks for nothing, unless both are empty, which gives notApplicable.
    const Case cases[] = {
        {"lockfile present", {npm}, "locked/node_modules", ReinstallSafetyStatus::reinstallable},
        {"lockfile expected but missing", {npm}, "unlocked/node_modules", ReinstallSafetyStatus::missingLockfile},
        {"lockfile only inside the folder", {npm}, "inside/node_modules", ReinstallSafetyStatus::missingLockfile},
        {"no manifest at all", {npm}, "nowhere/node_modules", ReinstallSafetyStatus::missingLockfile},
        {"lockfiles without markers", {lockOnly}, "php/vendor", ReinstallSafetyStatus::reinstallable},
        {"rebuild marker, no lockfiles", {markerOnly}, "gradle/build", ReinstallSafetyStatus::reinstallable},
        {"rebuild marker missing", {markerOnly}, "php/build", ReinstallSafetyStatus::missingLockfile},
        {"one satisfied rule of several wins", {npm, markerOnly}, "gradle/build", ReinstallSafetyStatus::reinstallable},
        {"a rule naming nothing says nothing", {silent}, "locked/out", ReinstallSafetyStatus::notApplicable},
        {"no rule", {}, "locked/node_modules", ReinstallSafetyStatus::notApplicable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReinstallSafetyEvaluator::status(c.rules, home.path(c.folder)), c.expected) << c.name;
}

TEST(ReinstallSafetyEvaluator, FolderNamesMatchTheCatalogIgnoringCase) {
    // Two rules share the DerivedBuild key, one of them for a nested folder. The lookup goes by
    // key and returns both, although /p has no Sources parent.
    const ProjectArtifactCatalog::RulesByFolderName catalog{
        {"node_modules", {rule("node_modules", {"package.json"}, {"package-lock.json"})}},
        {"DerivedBuild", {rule("Sources/DerivedBuild", {"Package.swift"}, {}), rule("DerivedBuild", {"x"}, {})}},
    };
    EXPECT_EQ(ReinstallSafetyEvaluator::rulesForFolderName(catalog, "/p/Node_Modules").size(), 1u);
    // A trailing slash must not hide the folder name.
    EXPECT_EQ(ReinstallSafetyEvaluator::rulesForFolderName(catalog, "/p/derivedbuild/").size(), 2u);
    EXPECT_TRUE(ReinstallSafetyEvaluator::rulesForFolderName(catalog, "/p/node_modules_old").empty());
    // The root has no last component to match, so it gets no rules.
    EXPECT_TRUE(ReinstallSafetyEvaluator::rulesForFolderName(catalog, "/").empty());
}
