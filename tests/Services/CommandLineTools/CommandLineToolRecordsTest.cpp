/*
 * Checks the plain records that describe command line tools and the plan for removing them. Ids
 * come from normalized paths, and the totals and the plan's states rest on them, so two spellings
 * of one folder must meet in one id. Package names are held to their manager's own pattern, and
 * displayed commands are quoted for a shell. The tests build records by hand and run no manager.
 */
#include <gtest/gtest.h>

#include "Models/CommandLineTools.h"
#include "Utilities/Uuid.h"

using namespace vantorel;
namespace fs = std::filesystem;
using State = CommandLineToolRemovalPlan::ItemState;

namespace {

PackageManagerTool managed(PackageManager manager, std::string name, std::vector<fs::path> locations,
                           int64_t size = 0) {
    PackageManagerTool tool;
    tool.manager = manager;
    tool.name = std::move(name);
    tool.locations = std::move(locations);
    tool.sizeBytes = size;
    return tool;
}

// The inner braces fill the install in order: name, folder, shims, agents, kept paths, source. The
// size in bytes follows it.
StandaloneCommandLineTool standalone(const fs::path& folder, int64_t size, std::vector<LaunchAgentJob> agents = {}) {
    return {{"tool", folder, {}, std::move(agents), {}, CommandLineToolInstall::Source::shim}, size, {}};
}

TEST(CommandLineToolRecordsTest, ManagersReadBackFromTheirRawValues) {
    for (const auto manager : PackageManagers::allCases)
        EXPECT_EQ(PackageManagers::fromRawValue(PackageManagers::rawValue(manager)), manager);
    EXPECT_EQ(PackageManagers::rawValue(PackageManager::homebrewCask), "homebrewCask");
    EXPECT_FALSE(PackageManagers::fromRawValue("Homebrew"));
}

TEST(CommandLineToolRecordsTest, OnlyNamesOfTheManagersOwnShapeReachItsCommand) {
    // 214 characters is the longest name accepted, so one more letter must fail.
    const std::string longest(214, 'a');
    struct Case {
        PackageManager manager;
        std::string name;
        bool valid;
    };
    // The same text can pass for one manager and fail for another: my.tool suits pipx and uv but
    // not cargo. A leading hyphen is refused because a command would read -rf as options, not as a
    // name.
    const Case cases[] = {
        {PackageManager::homebrew, "openssl@3", true},
        {PackageManager::homebrew, "OpenSSL", false},
        {PackageManager::homebrewCask, "-rf", false},
        {PackageManager::homebrewCask, longest, true},
        {PackageManager::homebrewCask, longest + "a", false},
        {PackageManager::npm, "@scope/pkg", true},
        {PackageManager::npm, "@scope/", false},
        {PackageManager::npm, "a/b", false},
        {PackageManager::npm, "tilde~ok", true},
        {PackageManager::pipx, "my.tool", true},
        {PackageManager::uv, "my.tool", true},
        {PackageManager::cargo, "my.tool", false},
        {PackageManager::cargo, "ripgrep", true},
        {PackageManager::pipx, "", false},
        {PackageManager::homebrew, "a;rm", false},
        {PackageManager::pipx, "two words", false},
    };
    // The cut to 20 characters keeps the 214-letter names from flooding a failure message.
    for (const auto& test : cases)
        EXPECT_EQ(PackageManagers::isValidPackageName(test.manager, test.name), test.valid) << test.name.substr(0, 20);
}

TEST(CommandLineToolRecordsTest, IdsNameTheManagerAndTheStandardizedFirstLocation) {
    // With no location to go by, the id falls back to the package name.
    EXPECT_EQ(managed(PackageManager::npm, "typescript", {}).id(), "npm:typescript");
    const auto a = managed(PackageManager::pipx, "black", {"/Users/t/.local/pipx/venvs/../venvs/black/"});
    EXPECT_EQ(a.id(), "pipx:/Users/t/.local/pipx/venvs/black");
    // The manager is part of the id, so one path under pipx and uv still makes two tools.
    EXPECT_NE(managed(PackageManager::uv, "black", a.locations).id(), a.id());
    // Dropping "." and "bin/.." leaves /Users/t/.acme for both, without a trailing slash to tell
    // them apart.
    EXPECT_EQ(standalone("/Users/t/./.acme/bin/..", 0).id(), standalone("/Users/t/.acme", 0).id());
}

TEST(CommandLineToolRecordsTest, CommandsAreCopyableShellLinesThatQuoteOddWords) {
    EXPECT_EQ(managed(PackageManager::homebrewCask, "firefox", {}).command(), "brew uninstall --cask firefox");
    EXPECT_EQ(managed(PackageManager::uv, "ruff", {}).command(), "uv tool uninstall ruff");
    EXPECT_EQ(managed(PackageManager::npm, "@vue/cli", {}).command(), "npm uninstall -g @vue/cli");
    EXPECT_EQ(managed(PackageManager::pipx, "my tool", {}).command(), "pipx uninstall 'my tool'");
    // A single quote cannot be escaped inside single quotes, so the quoted text is closed, an
    // escaped quote added and the text reopened. The $(rm) stays inside quotes, where a shell does
    // not expand it.
    EXPECT_EQ(managed(PackageManager::pipx, "it's;$(rm)", {}).command(), "pipx uninstall 'it'\\''s;$(rm)'");
    // An empty word needs its quotes, or the shell would drop the argument altogether.
    EXPECT_EQ(shellQuoted(""), "''");
}

TEST(CommandLineToolRecordsTest, CanRunOnlyWithAnExecutable) {
    auto tool = managed(PackageManager::cargo, "rg", {});
    EXPECT_FALSE(tool.canRun());
    tool.executable = "/Users/t/.cargo/bin/cargo";
    EXPECT_TRUE(tool.canRun());
}

TEST(CommandLineToolRecordsTest, RemovalPathsAreTheFolderThenShimsThenAgentFilesNeverKeptPaths) {
    CommandLineToolInstall install{"acme",
                                   "/h/.acme",
                                   {"/h/.local/bin/acme", "/h/.local/bin/acme-server"},
                                   {{"com.acme.agent", "/h/Library/LaunchAgents/com.acme.plist"}},
                                   {"/h/.acmerc"},
                                   CommandLineToolInstall::Source::catalog};
    // The kept path /h/.acmerc is part of the install but must not appear here.
    EXPECT_EQ(install.removalPaths(),
              (std::vector<fs::path>{"/h/.acme", "/h/.local/bin/acme", "/h/.local/bin/acme-server",
                                     "/h/Library/LaunchAgents/com.acme.plist"}));
}

TEST(CommandLineToolRecordsTest, TotalsCountEveryLocationOnce) {
    EXPECT_EQ(CommandLineToolScanResult{}.totalBytes(), 0);
    EXPECT_TRUE(CommandLineToolScanResult{}.isEmpty());
    const CommandLineToolScanResult result{
        {standalone("/h/.acme", 100), standalone("/h/.zero", 0)},
        {managed(PackageManager::cargo, "a", {"/h/.cargo/bin/a", "/h/.cargo/bin/b"}, 30),
         managed(PackageManager::cargo, "a", {"/h/.cargo/bin/a", "/h/.cargo/bin/b"}, 30),
         managed(PackageManager::npm, "x", {"/h/.acme/lib/../"}, 100), managed(PackageManager::npm, "y", {}, 7),
         managed(PackageManager::npm, "y", {}, 7)}};
    // The sum is 100 + 0 + 30 + 7. The two cargo entries share their locations and count once, x
    // normalizes to /h/.acme, which is already counted, and the two y entries without locations
    // count as one.
    EXPECT_EQ(result.totalBytes(), 137);
    EXPECT_FALSE(result.isEmpty());
}

TEST(CommandLineToolRecordsTest, APlanReadsWaitingUntilItsItemsEnd) {
    LaunchAgentJob job{"com.acme", "/h/Library/LaunchAgents/com.acme.plist"};
    auto plan = CommandLineToolRemovalPlan::make(
        {standalone("/h/.acme", 1, {job}), standalone("/h/.beta", 1, {job})},
        {managed(PackageManager::npm, "x", {"/x"}), managed(PackageManager::npm, "y", {"/y"})});
    EXPECT_TRUE(isUuidString(plan.id));
    EXPECT_NE(CommandLineToolRemovalPlan::make({}, {}).id, plan.id);
    EXPECT_EQ(plan.phase, CommandLineToolRemovalPlan::Phase::review);
    EXPECT_EQ(plan.itemCount(), 4u);
    EXPECT_EQ(plan.state("/h/.acme"), State{});
    // An unknown id reads as the default state, the same as an item that has not ended yet.
    EXPECT_EQ(plan.state("not in the plan"), State{});
    EXPECT_EQ(plan.failedCount(), 0u);
    // The job shared by both installs is listed twice, since the plan does not merge duplicates.
    EXPECT_EQ(plan.launchAgents(), (std::vector<LaunchAgentJob>{job, job}));

    // States are keyed by item id: the folder for a standalone tool, the manager and path for a
    // managed one.
    plan.states = {{"/h/.acme", {State::Kind::movedToTrash, {}}},
                   {"/h/.beta", State::failed("in use")},
                   {"npm:/x", {State::Kind::managerMissing, {}}},
                   {"npm:/y", {State::Kind::removedByManager, {}}}};
    // A missing manager counts as a failure alongside the item that was in use.
    EXPECT_EQ(plan.failedCount(), 2u);
    EXPECT_EQ(plan.state("/h/.beta"), State::failed("in use"));
    // The message takes part in equality, so two failures with different reasons differ.
    EXPECT_NE(State::failed("a"), State::failed("b"));
}

}  // namespace
