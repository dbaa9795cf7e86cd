#include <gtest/gtest.h>

#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// A rule as far as root matching and refusals read it.
ProjectArtifactRule artifactRule(std::string folder, std::vector<std::string> markers,
                                 std::vector<std::string> extensions, std::vector<std::string> refuse) {
    ProjectArtifactRule rule;
    rule.folder = std::move(folder);
    rule.rootMarkers = std::move(markers);
    rule.rootMarkerExtensions = std::move(extensions);
    rule.refuseWhenPresent = std::move(refuse);
    return rule;
}

}  // namespace

TEST(ProjectArtifactRule, RootMatchesByMarkerOrVisibleFileExtensionInAnyCase) {
    fixtures::TempHome home;
    const ProjectArtifactRule node = artifactRule("node_modules", {"package.json"}, {}, {});
    const ProjectArtifactRule dotnet = artifactRule("bin", {}, {"csproj", "sln"}, {});
    home.writeFile("web/package.json", "{}");
    home.writeFile("app/App.CSPROJ");
    home.writeFile("hidden/.x.csproj");
    home.makeFolder("empty");

    struct Case {
        const ProjectArtifactRule* rule;
        const char* root;
        bool expected;
    };
    const Case cases[] = {
        {&node, "web", true},       {&node, "app", false},     {&dotnet, "app", true},
        {&dotnet, "hidden", false}, {&dotnet, "empty", false}, {&dotnet, "missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule->matchesRoot(home.path(c.root)), c.expected) << c.root;
}

TEST(ProjectArtifactRule, RefusesArtifactHoldingAForbiddenName) {
    fixtures::TempHome home;
    const ProjectArtifactRule terraform = artifactRule(".terraform", {}, {"tf"}, {"terraform.tfstate", "environment"});
    const ProjectArtifactRule plain = artifactRule("target", {"Cargo.toml"}, {}, {});
    home.makeFolder("a/.terraform");
    home.makeFolder("b/.terraform/environment");
    EXPECT_FALSE(terraform.refusesArtifact(home.path("a/.terraform")));
    EXPECT_TRUE(terraform.refusesArtifact(home.path("b/.terraform")));
    EXPECT_FALSE(plain.refusesArtifact(home.path("does/not/exist")));
}

TEST(DevPolicies, UnbuiltPoliciesAllowNothing) {
    const std::string h = "/Users/a";
    EXPECT_FALSE(AgentWorktreeScanPolicy::isWhitelistedHomeRootPath(h + "/.cursor/worktrees/p/w", h));
    EXPECT_FALSE(AgentWorktreeScanPolicy::isWhitelistedProjectWorktreePath(h + "/p/.claude/worktrees/w", h));
    EXPECT_FALSE(AgentWorktreeScanPolicy::passesImmediateTrashBoundary(h + "/.cursor/worktrees/p/w", h));
    EXPECT_FALSE(CursorAgentLeftoverScanPolicy::isWhitelistedPath(h + "/.cursor/projects/tmp-x", h));
    EXPECT_FALSE(EditorWorkspaceStoragePolicy::isEntryPath(h + "/Library/Application Support/Code/User/"
                                                               "workspaceStorage/abc",
                                                           h));
    EXPECT_FALSE(OldToolVersionScanPolicy::kind(h + "/.claude/downloads/claude-2.1.3-darwin-arm64", h));
    EXPECT_FALSE(
        OldToolVersionScanPolicy::isOffered(h + "/x", OldToolVersionScanPolicy::Kind::claudeDownload, h, Date{}, {}));
    EXPECT_FALSE(PlaywrightBuildScanPolicy::buildRoot(h + "/Library/Caches/ms-playwright/chromium-1100", h));
}

TEST(PlaywrightBuildScanPolicy, RefusesEverythingInsideABuildRootAndNothingElse) {
    const std::string h = "/Users/a";
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {h + "/Library/Caches/ms-playwright/chromium-1100", true},
        {h + "/Library/Caches/MS-Playwright/chromium-1100/x", true},
        {h + "/.cache/ms-playwright", true},
        {h + "/Library/Caches/ms-playwright-go/x", false},
        {h + "/Library/Caches/com.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaywrightBuildScanPolicy::refusesDeletion(c.path, h, Date{}, std::nullopt, false), c.refused)
            << c.path;
    EXPECT_EQ(PlaywrightBuildScanPolicy::containingRoot(h + "/.CACHE/ms-playwright/x", h), h + "/.cache/ms-playwright");
}

TEST(OldToolVersionScanPolicy, DottedVersionsAreAsciiDigitsSeparatedBySingleDots) {
    const std::pair<const char*, bool> cases[] = {
        {"26.1.10909125", true}, {"1.2", true},  {"10.0.0.1", true},    {"", false},     {"1", false},
        {"1.", false},           {".1", false},  {"1..2", false},       {"1.2a", false}, {"beta", false},
        {"1.2 ", false},         {"1,2", false}, {"\xd9\xa1.2", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OldToolVersionScanPolicy::isDottedVersion(text), expected);
    }
}
