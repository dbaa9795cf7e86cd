/*
 * Checks the small decisions the scan rules are built on: whether a folder is a project root for
 * an artifact rule, whether an artifact holds something that forbids its removal, and whether a
 * name is a dotted version. The first two look at files in a temporary home, the last only at
 * text.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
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

// One marker file or one visible file with a listed extension is enough. "App.CSPROJ" matches
// "csproj" despite its case, ".x.csproj" does not because it is hidden, and a missing folder is
// simply no match.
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

// The name alone counts: "environment" is a folder here and still forbids removal. A rule without
// forbidden names refuses nothing, even for a path that does not exist.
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

// At least one dot is required, with digits on both sides of each, so "1" and "1..2" fail. The
// escaped entry starts with an Arabic-Indic one, which is a digit in Unicode but not in ASCII.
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
