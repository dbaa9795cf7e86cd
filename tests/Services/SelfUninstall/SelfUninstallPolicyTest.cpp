/*
 * Checks the rules that decide whether the running bundle may go to the Trash, which folders count
 * as its own data, and which further copies of it matter. The rules take facts, paths and
 * callables as arguments, so some tests pass literal values, while the tests on ownership, links
 * and copies build a temporary home where those things really exist. Most tests walk a table of
 * cases with EXPECT, so one failing row is printed and the remaining rows still run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Services/SelfUninstall/SelfUninstallPolicy.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::SelfUninstallPolicy;
namespace fs = std::filesystem;

namespace {

TEST(SelfUninstallPolicy, BundleIdentifiersAreDotSeparatedAsciiPieces) {
    struct Case {
        const char* identifier;
        bool valid;
    };
    // The single piece "a" fails because at least one dot is needed, and "a..b", ".a.b" and "a.b."
    // fail because each has an empty piece. The \xC3\xA9 bytes are the UTF-8 form of an accented
    // letter, which pins the rule to ASCII letters whatever the locale says.
    for (const auto& c : std::initializer_list<Case>{
             {"local.vantorel.app", true},
             {"com.example-app.Test2", true},
             {"a.b", true},
             {"a", false},
             {"a..b", false},
             {"a_b", false},
             {"a_b.c", false},
             {".a.b", false},
             {"a.b.", false},
             {"a b.c", false},
             {"caf\xC3\xA9.app", false},
             {"", false},
         })
        EXPECT_EQ(isValidBundleIdentifier(c.identifier), c.valid) << c.identifier;
}

TEST(SelfUninstallPolicy, TrashIsAWholeComponentOrATrashFolder) {
    const fixtures::TempHome home;
    struct Case {
        fs::path path;
        bool inTrash;
    };
    // Searching the path for the text ".Trash" would wrongly accept .Trashy and my.Trash, so whole
    // components have to be compared. The third row takes its Trash folder from the fixture, with
    // the bundle one folder further down.
    for (const auto& c : std::initializer_list<Case>{
             {"/Users/tester/.Trash/Brisklet.app", true},
             {"/Volumes/Disk/.Trashes/501/Brisklet.app", true},
             {home.roots().homeTrash / "files/Brisklet.app", true},
             {"/Users/tester/.Trashy/Brisklet.app", false},
             {"/Users/tester/my.Trash/Brisklet.app", false},
             {"/Applications/Brisklet.app", false},
         })
        EXPECT_EQ(isInTrash(c.path), c.inTrash) << c.path;
}

TEST(SelfUninstallPolicy, EvaluationTakesTheFirstRuleThatApplies) {
    // These facts pass the evaluation, and each case below spoils them in one respect. The link
    // and read-only flags are left at their defaults, which must mean false, or the unchanged
    // "movable" row would be refused.
    const BundleFacts movable{.path = "/Applications/Brisklet.app",
                              .exists = true,
                              .isDirectory = true,
                              .bundleIdentifier = "local.vantorel.app",
                              .matchesRunningSignature = true,
                              .isMovable = true};
    struct Case {
        const char* name;
        std::function<void(BundleFacts&)> change;
        const char* running;
        std::optional<Refusal> expected;
    };
    const std::vector<Case> cases{
        {"movable", [](BundleFacts&) {}, "local.vantorel.app", std::nullopt},
        {"missing", [](BundleFacts& f) { f.exists = false; }, "local.vantorel.app", Refusal::missing},
        {"no .app", [](BundleFacts& f) { f.path = "/Applications/Brisklet"; }, "local.vantorel.app", Refusal::notAnApp},
        {"a file", [](BundleFacts& f) { f.isDirectory = false; }, "local.vantorel.app", Refusal::notAnApp},
        {"a link", [](BundleFacts& f) { f.isSymbolicLink = true; }, "local.vantorel.app", Refusal::notAnApp},
        {"translocated on a read-only volume",
         [](BundleFacts& f) {
             // The only row that breaks two rules: the path is translocated and the volume is
             // read-only. Expecting translocated fixes the order of the checks, since the
             // read-only flag alone gives readOnlyVolume further down.
             f.path = "/private/var/folders/x/AppTranslocation/1/d/Brisklet.app";
             f.isOnReadOnlyVolume = true;
         },
         "local.vantorel.app", Refusal::translocated},
        {"in a Trash", [](BundleFacts& f) { f.path = "/Users/tester/.Trash/Brisklet.app"; }, "local.vantorel.app",
         Refusal::alreadyInTrash},
        {"another identifier", [](BundleFacts& f) { f.bundleIdentifier = "com.other.app"; }, "local.vantorel.app",
         Refusal::notThisApp},
        {"no identifier", [](BundleFacts& f) { f.bundleIdentifier.reset(); }, "local.vantorel.app",
         Refusal::notThisApp},
        {"another executable", [](BundleFacts& f) { f.matchesRunningSignature = false; }, "local.vantorel.app",
         Refusal::notThisApp},
        {"running without identifier", [](BundleFacts&) {}, "", Refusal::notThisApp},
        {"read-only volume", [](BundleFacts& f) { f.isOnReadOnlyVolume = true; }, "local.vantorel.app",
         Refusal::readOnlyVolume},
        {"cannot be moved", [](BundleFacts& f) { f.isMovable = false; }, "local.vantorel.app", Refusal::notMovable},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that a change made by one case cannot leak into the next.
        auto facts = movable;
        c.change(facts);
        EXPECT_EQ(evaluateApp(facts, c.running), c.expected) << c.name;
    }
}

TEST(SelfUninstallPolicy, DataFoldersCarryOnlyThisBuildsOwnNamesEachOnce) {
    // The vectors are compared in order: data before cache, and the identifier before the plain
    // name. In the second call the cache path ends in a slash, but joining a name gives the same
    // path either way, so four candidates shrink to two.
    EXPECT_EQ(dataFolders({.data = "/h/.local/share", .cache = "/h/.cache"}),
              (std::vector<fs::path>{"/h/.local/share/local.vantorel.app", "/h/.local/share/Vantorel",
                                     "/h/.cache/local.vantorel.app", "/h/.cache/Vantorel"}));
    // One folder for data and cache: each folder once.
    EXPECT_EQ(dataFolders({.data = "/h/.local/share", .cache = "/h/.local/share/"}),
              (std::vector<fs::path>{"/h/.local/share/local.vantorel.app", "/h/.local/share/Vantorel"}));
}

TEST(SelfUninstallPolicy, OnlyRealFoldersOfOursAtTheirPlacesAreOwnData) {
    const fixtures::TempHome home;
    const DataHomes homes{.data = home.makeFolder(".local/share"), .cache = home.makeFolder(".cache")};
    const auto support = home.makeFolder(".local/share/local.vantorel.app");
    const auto cache = home.makeFolder(".cache/local.vantorel.app");
    home.makeFolder(".local/share/local.vantorel.app/local.vantorel.app");
    home.makeFolder(".config/local.vantorel.app");
    home.makeFolder(".cache/elsewhere");
    // Right name and right place, but a link: accepting it would let the uninstall reach a folder
    // that lies somewhere else.
    home.makeSymlink(".local/share/Vantorel", home.makeFolder("somewhere/else"));
    const auto foreign = home.makeFolder(".cache/Vantorel");
    // Giving a folder to another user normally needs root. Without that right the assertion ends
    // the test here, before a single row is checked.
    ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
    home.writeFile(".cache/com.example.file");
    // The fixture's folders are created by this process and so belong to this user; only the
    // folder handed over above does not.
    const uid_t me = ::geteuid();

    const auto chrome = home.makeFolder(".cache/com.google.Chrome");

    struct Case {
        fs::path folder;
        bool own;
    };
    // The row through "elsewhere/.." names the real cache folder, so a roundabout spelling must
    // not matter. The .config row has the right name outside both homes, and the nested row has it
    // one level too deep, so the parent must be a home itself.
    for (const auto& c : std::initializer_list<Case>{
             {support, true},
             {cache, true},
             {home.path(".cache/elsewhere/../local.vantorel.app"), true},
             {home.path(".config/local.vantorel.app"), false},
             {home.path(".local/share/local.vantorel.app/local.vantorel.app"), false},
             {home.path(".local/share/Vantorel"), false},
             {foreign, false},
             {home.path(".cache/com.example.file"), false},
             {chrome, false},
             {home.path(".cache/elsewhere"), false},
         })
        EXPECT_EQ(isOwnDataFolder(c.folder, homes, me), c.own) << c.folder;
}

TEST(SelfUninstallPolicy, OtherCopiesAreDistinctLiveBundlesOutsideTheTrash) {
    const fixtures::TempHome home;
    const auto running = home.tree().writeAppBundle("Applications", "Brisklet", "local.vantorel.app");
    const auto copy = home.tree().writeAppBundle("Other", "Brisklet", "local.vantorel.app");
    const auto throughLink = home.makeSymlink("Linked.app", running);
    // Another spelling of the path in copy, to show that duplicates are found by the place they
    // lead to and not by their text.
    const auto copyAgain = home.path("Other/../Other/Brisklet.app");
    const auto trashed = home.tree().writeAppBundle(".Trash", "Brisklet", "local.vantorel.app");
    const auto gone = home.path("Gone/Brisklet.app");
    const auto exists = [](const fs::path& p) { return fs::exists(p); };

    // Of the five paths, the link leads to the running bundle, one lies in the Trash, one does not
    // exist and copyAgain repeats copy. What remains is copy, in the spelling that came first.
    EXPECT_EQ(otherCopies({throughLink, copy, trashed, copyAgain, gone}, running, exists),
              (std::vector<fs::path>{copy}));
    EXPECT_TRUE(otherCopies({throughLink, running}, running, exists).empty());
}

}  // namespace
