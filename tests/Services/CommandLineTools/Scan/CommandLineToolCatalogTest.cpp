/*
 * Checks that the tool catalog is accepted whole or not at all. Text goes through parse, which
 * yields either a catalog or an error, while rows built in code go straight to validate, which
 * returns the first error or nothing. Both take the app folder catalog as an argument, because a
 * tool row may not claim a folder that belongs to an app. The last test covers turning a "~/" path
 * into a real one.
 */
#include <gtest/gtest.h>

#include "Platform/Resources.h"
#include "Services/CommandLineTools/Scan/CommandLineToolCatalog.h"

using namespace vantorel;

namespace {

using Entry = CommandLineToolCatalog::Entry;
using Kind = CommandLineToolCatalog::ValidationError::Kind;

// Two depths are needed here: "~/.appdot" is hit by an equal or deeper row, while "~/.editor/data"
// is hit by the row "~/.editor" above it.
const AppDotFolderCatalog apps({{"com.microsoft.VSCode", "Visual Studio Code", {"~/.appdot", "~/.editor/data"}}});

// Runs the rules without JSON, so a case can hold rows that are awkward to write as text. No value
// means the rows are valid.
std::optional<CommandLineToolCatalog::ValidationError> check(std::vector<Entry> rows) {
    return CommandLineToolCatalog::validate(rows, apps);
}

// Parses the bundled file against the real app catalog, so a change to either that makes them
// overlap fails here. The shared catalog has to equal this parse, which shows it didn't fall back
// to something else.
TEST(CommandLineToolCatalogTest, TheShippedCatalogLoadsWhole) {
    const auto bytes = Resources::find("command-line-tools.json");
    ASSERT_TRUE(bytes);
    const auto parsed = CommandLineToolCatalog::parse(*bytes, AppDotFolderCatalog::shared());
    ASSERT_TRUE(std::holds_alternative<CommandLineToolCatalog>(parsed));
    const auto& catalog = std::get<CommandLineToolCatalog>(parsed);
    EXPECT_FALSE(catalog.entries().empty());
    EXPECT_EQ(CommandLineToolCatalog::shared(), catalog);
}

// Names need not be unique, only folders, and the unknown key "extra" is ignored. The four known
// keys are present in each row even where a list is empty.
TEST(CommandLineToolCatalogTest, ValidRowsLoadInFileOrderDuplicateNamesIncluded) {
    const auto parsed = CommandLineToolCatalog::parse(
        R"({"tools": [
            {"name": "Acme", "folder": "~/.acme", "shims": ["~/.local/bin/acme"], "kept": ["~/.acmerc"], "extra": 1},
            {"name": "Acme", "folder": "~/.ab", "shims": [], "kept": []},
            {"name": "Nested", "folder": "~/.config/tool", "shims": [], "kept": []}]})",
        apps);
    ASSERT_TRUE(std::holds_alternative<CommandLineToolCatalog>(parsed));
    const auto& entries = std::get<CommandLineToolCatalog>(parsed).entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Entry{"Acme", "~/.acme", {"~/.local/bin/acme"}, {"~/.acmerc"}}));
    EXPECT_EQ(entries[1].folder, "~/.ab");
}

// A missing key, a string in place of a list, or a number as a name refuses the file. The last
// text has a valid first row and a trailing slash in the second, which shows that good rows aren't
// salvaged from a bad file.
TEST(CommandLineToolCatalogTest, UnreadableFilesAreRefusedWhole) {
    for (
        const char* text : {
            "not json",
            R"({"tools": {}})",
            R"({"tools": [{"name": "A", "folder": "~/.a", "shims": []}]})",
            R"({"tools": [{"name": "A", "folder": "~/.a", "shims": "~/.local/bin/a", "kept": []}]})",
            R"({"tools": [{"name": 3, "folder": "~/.a", "shims": [], "kept": []}]})",
            R"({"tools": [{"name": "A", "folder": "~/.a", "shims": [], "kept": []}, {"name": "B", "folder": "~/.b/", "shims": [], "kept": []}]})",
        }) {
        EXPECT_FALSE(std::holds_alternative<CommandLineToolCatalog>(CommandLineToolCatalog::parse(text, apps))) << text;
    }
}

// Rows that break two rules fix the order of the checks: an empty name together with "~/tool"
// reports emptyName, not the bad path. Moving a check changes which error is returned and breaks
// such a case.
TEST(CommandLineToolCatalogTest, EachRuleRejectsItsRowsAndTheFirstFailingCheckWins) {
    struct Case {
        const char* name;
        std::vector<Entry> rows;
        std::optional<CommandLineToolCatalog::ValidationError> expected;
    };
    // Blank means spaces, tabs and the no-break space, but not a line break. Overlap is judged by
    // whole path components: "~/.a" contains "~/.a/b" but not "~/.ab". Kept paths are refused in
    // both directions, inside the folder and above it, since removing the folder must not take a
    // kept file with it. A nested error gives the outer folder first and the inner one second.
    const Case cases[] = {
        {"spaces only", {{" \t\u00a0", "~/.a", {}, {}}}, {{Kind::emptyName, "", ""}}},
        {"a line break is a name", {{"\n", "~/.a", {}, {}}}, std::nullopt},
        {"empty name before a bad folder", {{"", "~/tool", {}, {}}}, {{Kind::emptyName, "", ""}}},
        {"trailing slash", {{"A", "~/.tool/", {}, {}}}, {{Kind::notAHiddenHomePath, "~/.tool/", ""}}},
        {"bare dot", {{"A", "~/.", {}, {}}}, {{Kind::notAHiddenHomePath, "~/.", ""}}},
        {"double slash", {{"A", "~/.tool//bin", {}, {}}}, {{Kind::notAHiddenHomePath, "~/.tool//bin", ""}}},
        {"dot dot", {{"A", "~/.tool/../x", {}, {}}}, {{Kind::notAHiddenHomePath, "~/.tool/../x", ""}}},
        {"not hidden", {{"A", "~/tool", {}, {}}}, {{Kind::notAHiddenHomePath, "~/tool", ""}}},
        {"shared", {{"A", "~/.local", {}, {}}}, {{Kind::sharedFolder, "~/.local", ""}}},
        {"shared below", {{"A", "~/.local/share", {}, {}}}, {{Kind::sharedFolder, "~/.local/share", ""}}},
        {"duplicate", {{"A", "~/.a", {}, {}}, {"B", "~/.a", {}, {}}}, {{Kind::duplicateFolder, "~/.a", ""}}},
        {"app folder", {{"A", "~/.appdot", {}, {}}}, {{Kind::overlapsAppCatalog, "~/.appdot", ""}}},
        {"inside an app folder", {{"A", "~/.appdot/cli", {}, {}}}, {{Kind::overlapsAppCatalog, "~/.appdot/cli", ""}}},
        {"holds an app folder", {{"A", "~/.editor", {}, {}}}, {{Kind::overlapsAppCatalog, "~/.editor", ""}}},
        {"shim in a sub-folder",
         {{"A", "~/.a", {"~/.local/bin/sub/tool"}, {}}},
         {{Kind::shimOutsideLocalBin, "~/.local/bin/sub/tool", ""}}},
        {"shim folder alone",
         {{"A", "~/.a", {"~/.local/bin/"}, {}}},
         {{Kind::shimOutsideLocalBin, "~/.local/bin/", ""}}},
        {"shim dot dot",
         {{"A", "~/.a", {"~/.local/bin/.."}, {}}},
         {{Kind::shimOutsideLocalBin, "~/.local/bin/..", ""}}},
        {"kept inside", {{"A", "~/.tool", {}, {"~/.tool/cache"}}}, {{Kind::keptInsideFolder, "~/.tool/cache", ""}}},
        {"kept is the folder", {{"A", "~/.tool", {}, {"~/.tool"}}}, {{Kind::keptInsideFolder, "~/.tool", ""}}},
        {"kept holds the folder",
         {{"A", "~/.config/tool", {}, {"~/.config"}}},
         {{Kind::keptInsideFolder, "~/.config", ""}}},
        {"kept not hidden", {{"A", "~/.tool", {}, {"~/toolrc"}}}, {{Kind::notAHiddenHomePath, "~/toolrc", ""}}},
        {"kept beside", {{"A", "~/.tool", {"~/.local/bin/tool"}, {"~/.toolrc"}}}, std::nullopt},
        {"nested rows", {{"A", "~/.a", {}, {}}, {"B", "~/.a/b", {}, {}}}, {{Kind::nested, "~/.a", "~/.a/b"}}},
        {"prefix is no nesting", {{"A", "~/.ab", {}, {}}, {"B", "~/.a", {}, {}}}, std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(check(test.rows), test.expected) << test.name;
}

// Only text that starts with "~/" and names something after it gets a path. "~/" alone would be
// the home folder itself, and an absolute path would leave it, so both give no value.
TEST(CommandLineToolCatalogTest, CatalogPathsMapBelowTheHomeFolderOnly) {
    EXPECT_EQ(CommandLineToolCatalog::url("~/.acme", "/Users/tester"), std::filesystem::path("/Users/tester/.acme"));
    EXPECT_FALSE(CommandLineToolCatalog::url("~/", "/Users/tester"));
    EXPECT_FALSE(CommandLineToolCatalog::url("/etc/.acme", "/Users/tester"));
}

}  // namespace
