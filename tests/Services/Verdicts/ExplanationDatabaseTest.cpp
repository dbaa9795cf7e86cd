/*
 * Tests the bundled explanation database in two halves. The first reads the real explanations.json
 * and holds its content to rules: complete entries, names claimed once, the keys and folder names
 * that have to resolve, and no safe verdict where removal loses data. The second feeds small
 * hand-written resources to Index::build(), the record type and StringsTable to pin down how they
 * parse, match and fall back. A folder name leads to a definition key, the key to a record, and
 * the record together with a strings table to the SafetyInfo a user sees.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Models/CacheKind.h"
#include "Platform/Resources.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/StringsTable.h"
#include "Platform/AsciiCase.h"

using namespace vantorel;
using nlohmann::json;

namespace {

std::string lower(std::string_view text) {
    return lowercased(text);
}

// Sets just the two members that safetyLevel() and cacheKind() are tested on; the others keep
// their defaults.
BundledExplanationRecord recordWith(std::string tag, std::optional<std::string> kind = std::nullopt) {
    BundledExplanationRecord record;
    record.tag = std::move(tag);
    record.kind = std::move(kind);
    return record;
}

json embeddedDatabase() {
    const auto bytes = Resources::find("explanations.json");
    // An ASSERT would not compile in a function that returns a value. The empty array used as a
    // fallback lets a missing resource show up as failed expectations instead of an exception from
    // the parser.
    EXPECT_TRUE(bytes.has_value());
    return json::parse(bytes.value_or("[]"));
}

// ------------------------------------------------------------ the bundled content

TEST(BundledExplanations, EveryEntryDecodesAndIsIndexedUnderItsOwnKey) {
    // Parsed separately from the index, because one malformed entry leaves the index empty without
    // saying which entry was at fault.
    const auto entries = embeddedDatabase();
    ASSERT_TRUE(entries.is_array());
    // A lower bound and not an exact count, so new records need no change here while a badly
    // shortened file still fails.
    EXPECT_GE(entries.size(), 150u);
    std::set<CacheKind> kinds;
    for (const auto& element : entries) {
        BundledArrayEntry entry;
        ASSERT_NO_THROW(entry = element.get<BundledArrayEntry>()) << element.dump();
        const auto* indexed = ExplanationDatabase::record(entry.key);
        ASSERT_NE(indexed, nullptr) << entry.key;
        // With a key listed twice the index can hold one of the two records, so a differing twin
        // fails this comparison. An identical twin passes it and is caught by the count after the
        // loop.
        EXPECT_EQ(*indexed, entry.record) << entry.key << " is listed twice";
        const auto kind = entry.record.cacheKind();
        ASSERT_TRUE(kind) << entry.key << " names no kind";
        kinds.insert(*kind);
        // safetyLevel() ignores letter case and turns any unrecognised tag into unknown, so a
        // misspelt tag would go unnoticed there. The file itself has to use one of these three
        // exact spellings.
        EXPECT_TRUE(entry.record.tag == "safe" || entry.record.tag == "medium" || entry.record.tag == "danger")
            << entry.key;
        EXPECT_FALSE(entry.record.displayName.empty()) << entry.key;
        EXPECT_GE(entry.record.explanation.size(), 60u) << entry.key << " says too little";
        EXPECT_FALSE(entry.record.recoverySteps.value_or("").empty()) << entry.key;
    }
    EXPECT_EQ(ExplanationDatabase::index().records.size(), entries.size());
    // The set of kinds seen has to be as large as the number of kinds, so a newly added kind needs
    // at least one record that uses it.
    EXPECT_EQ(kinds.size(), cacheKindCount);
}

TEST(BundledExplanations, NoFolderNameIsClaimedByTwoRecords) {
    // Maps each name in lower case to the record that claimed it first. Folder names match without
    // regard to case, so two spellings of one name would compete.
    std::map<std::string, std::string> claimedBy;
    for (const auto& element : embeddedDatabase()) {
        const auto entry = element.get<BundledArrayEntry>();
        std::vector<std::string> names{entry.key};
        for (const auto& list : {entry.aliases, entry.record.bundleIds})
            if (list) names.insert(names.end(), list->begin(), list->end());
        for (const auto& name : names) {
            // emplace() leaves an existing claim in place, so the message can name both records.
            // The same record may repeat a name, for example when an alias equals its key in other
            // letter case.
            auto [it, inserted] = claimedBy.emplace(lower(name), entry.key);
            EXPECT_TRUE(inserted || it->second == entry.key)
                << name << " is claimed by " << it->second << " and " << entry.key;
        }
    }
}

TEST(BundledExplanations, EveryFolderNameTheScannersGiveResolves) {
    struct Case {
        const char* folderName;
        SafetyLevel level;
    };
    // Pairs each name with the level a user should see. Similar names may differ: the Adobe files
    // folder is safe while the folder named without "Files" is medium.
    const Case cases[] = {
        {"Electron Updater Downloads", SafetyLevel::safe}, {"Logs", SafetyLevel::safe},
        {"Device Software Updates", SafetyLevel::safe},    {"CacheClip", SafetyLevel::safe},
        {"Aerial Wallpaper Videos", SafetyLevel::safe},    {"Messages Previews", SafetyLevel::safe},
        {"Mail Downloads", SafetyLevel::medium},           {"Adobe Media Cache Files", SafetyLevel::safe},
        {"Adobe Media Cache", SafetyLevel::medium},        {"Unfinished Downloads", SafetyLevel::medium},
        {"Telegram Media Cache", SafetyLevel::medium},     {"macOS Installer", SafetyLevel::medium},
        {"macOS Install Data", SafetyLevel::safe},         {"DiagnosticReports", SafetyLevel::safe},
    };
    for (const auto& c : cases) {
        // The name is looked up twice, once for its key and once for its record, and both ways
        // have to end at the same record.
        const auto key = ExplanationDatabase::definitionKey(c.folderName);
        ASSERT_TRUE(key) << c.folderName;
        const auto* record = ExplanationDatabase::matchBundledDatabase(c.folderName);
        ASSERT_NE(record, nullptr) << c.folderName;
        ASSERT_NE(ExplanationDatabase::record(*key), nullptr) << c.folderName;
        EXPECT_EQ(*record, *ExplanationDatabase::record(*key)) << c.folderName;
        EXPECT_EQ(record->safetyLevel(), c.level) << c.folderName;
    }
    // The keys other features test for by name.
    EXPECT_EQ(ExplanationDatabase::definitionKey("Logs"), "applogs");
    EXPECT_EQ(ExplanationDatabase::definitionKey("DiagnosticReports"), "crashreports");
    EXPECT_EQ(ExplanationDatabase::definitionKey("macOS Installer"), "macos-installer");
    // kind() is given definition keys here, not folder names, so these spellings have to equal the
    // database's keys.
    for (const char* browser : {"safari", "chrome", "firefox", "brave", "arc-browser", "zen", "opera"})
        EXPECT_EQ(ExplanationDatabase::kind(browser), CacheKind::browser) << browser;
}

TEST(BundledExplanations, CommonAppCachesMatchByBundleIdentifierAndAppFolder) {
    struct Case {
        const char* folderName;
        const char* key;
    };
    // Several names may lead to one key: an app's cache folder can carry its bundle identifier or
    // a plain name, as with com.microsoft.VSCode and Code for vscode.
    const Case cases[] = {
        {"com.tinyspeck.slackmacgap", "slack"},
        {"Slack", "slack"},
        {"com.google.Chrome", "chrome"},
        {"Google", "chrome"},
        {"org.mozilla.firefox", "firefox"},
        {"com.spotify.client", "spotify"},
        {"Code", "vscode"},
        {"com.microsoft.VSCode", "vscode"},
        {"us.zoom.xos", "zoom"},
        {"com.figma.Desktop", "figma"},
        {"com.valvesoftware.steam", "steam"},
        {"com.getdropbox.dropbox", "dropbox"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExplanationDatabase::definitionKey(c.folderName), c.key) << c.folderName;
}

TEST(BundledExplanations, DeveloperRowsAndProjectArtefactsHaveRecordsUnderTheirExactKeys) {
    // record() compares keys exactly, so spelling, spaces and capitals all count: "Pods" and "Hex
    // Package Cache" would not be found in lower case. Renaming a key in the database means
    // changing it here as well.
    const char* keys[] = {
        // developer tool rows
        "DerivedData",
        "xcode-archives",
        "xcode-device-support",
        "coresimulator-caches",
        "xctest-devices",
        "xcode-app",
        "xcode-docs-cache",
        "cocoapods-spec-repos",
        "homebrew-cache",
        "npm-cache",
        "npm-npx-cache",
        "npm-logs",
        "corepack-cache",
        "pnpm-store",
        "yarn-cache",
        "pub-cache",
        "pre-commit-cache",
        "prisma-nodejs",
        "expo-cache",
        "version-manager-downloads",
        "oh-my-zsh-cache",
        "opam-download-cache",
        "puppeteer-browsers",
        "dart-analysis-cache",
        "hermes-agent-cache",
        "conda-packages",
        "gradle-global-cache",
        "gradle-leftovers",
        "nvm-download-cache",
        "giget-cache",
        "firebase-emulators",
        "clang-module-cache",
        "Hex Package Cache",
        "Rebar3 Cache",
        "NuGet Packages",
        "deno-cache",
        "bun-cache",
        "Cabal Packages",
        "Stack Cache",
        "Bazel Cache",
        "Swift Package Cache",
        "android-sdk",
        "docker",
        "vscode",
        "cursor",
        "jetbrains",
        "zed",
        "go",
        "maven",
        "sbt",
        "rubygems",
        "bundler",
        "composer",
        "cargo",
        "terraform",
        "githubactions",
        "vagrant",
        "zsh",
        "electron",
        "antigravity-browser-cache",
        // developer leftovers
        "playwright-unused-builds",
        "cursor-agent-leftover",
        "orphaned-git-worktree",
        "old-cli-versions",
        "cursor-agent-install-leftovers",
        "claude-code-downloads",
        "android-system-images",
        "old-figma-profiles",
        "orphaned-editor-workspace-storage",
        "android-ndk-version",
        // project artefacts
        "node_modules",
        "venv",
        "gradle-cache",
        "target",
        "Pods",
        "dart-tool",
        "flutter-cache",
        "elixir-build",
        "elixir-deps",
        "next-build",
        "nuxt-build",
        "nuxt-output",
        "sveltekit-build",
        "astro-build",
        "angular-cache",
        "turbo-cache",
        "parcel-cache",
        "vite-cache",
        "pytest-cache",
        "mypy-cache",
        "ruff-cache",
        "tox-environments",
        "swiftpm-build",
        "maven-target",
        "gradle-build",
        "sbt-target",
        "dotnet-bin",
        "dotnet-obj",
        "composer-vendor",
        "bundler-vendor",
        "stack-work",
        "cabal-dist",
        "zig-cache",
        "zig-out",
        "dune-build",
        "cmake-build",
        "terraform-plugins",
        "godot-cache",
        "unity-library",
        "unity-temp",
        "unreal-intermediate",
        "unreal-derived-data",
    };
    // An EXPECT, so one run reports all the missing keys and not just the first.
    for (const char* key : keys) EXPECT_NE(ExplanationDatabase::record(key), nullptr) << key;
}

TEST(BundledExplanations, FoldersWhoseRemovalLosesDataAreNeverSafe) {
    // A key belongs here when deleting its folder can lose something that cannot simply be fetched
    // again. Medium and unknown both pass, so a record may become stricter without a change to
    // this list.
    const char* keys[] = {
        "mail-downloads",
        "telegram-media-cache",
        "unfinished-downloads",
        "macos-installer",
        "docker",
        "xcode-archives",
        "orphaned-git-worktree",
        "orphaned-editor-workspace-storage",
        "cursor-agent-leftover",
        "old-figma-profiles",
        "venv",
        "cmake-build",
        "terraform-plugins",
        "vagrant",
        "conda-packages",
        "zsh",
        "dropbox",
        "google-drive",
        "onedrive",
        "bird",
        "cloudd",
        "1password",
        "bitwarden",
    };
    for (const char* key : keys) {
        const auto* record = ExplanationDatabase::record(key);
        // Stops before the pointer is used, so a renamed key gives a readable failure instead of a
        // crash.
        ASSERT_NE(record, nullptr) << key;
        EXPECT_NE(record->safetyLevel(), SafetyLevel::safe) << key;
    }
}

TEST(BundledExplanations, TheStringsCatalogListsEveryTextAndNothingElse) {
    // Checks both directions: each text of a record has to be a key of the catalog, and each key
    // of the catalog has to be used by a record. Rewording a text therefore means changing both
    // files together.
    const auto& table = StringsTable::explanations();
    std::set<std::string> used;
    for (const auto& [key, record] : ExplanationDatabase::index().records)
        for (const auto& text : {record.displayName, record.explanation, record.recoverySteps.value_or("")}) {
            used.insert(text);
            EXPECT_TRUE(table.keys().contains(text)) << "missing from the catalog: " << text;
        }
    // Catches what the first loop cannot see, such as the old wording left in the catalog after a
    // record was changed.
    for (const auto& key : table.keys()) EXPECT_TRUE(used.contains(key)) << "no record uses: " << key;
}

// ------------------------------------------------------------ reading and indexing

constexpr const char* kArray = R"([
  {"key": "Zoomish", "display_name": "Zoomish Cache", "tag": "Safe", "explanation": "E1",
   "bundle_ids": ["com.Example.Zoomish"], "aliases": ["zoomer", "ZOOMISH-OLD"], "kind": "calls"},
  {"key": "other", "display_name": "Other", "tag": "medium", "explanation": "E2", "aliases": ["Zoomish"],
   "bundle_ids": null, "kind": null, "unknownMember": 3}
])";

TEST(ExplanationIndex, ArrayShapeMatchesByKeyThenAliasThenBundleIdentifier) {
    const auto index = ExplanationDatabase::Index::build(kArray);
    // Both entries load although the second has null members and one the reader does not know.
    // Neither counts as malformed.
    ASSERT_EQ(index.records.size(), 2u);
    // A name equal to a key in other letter case matches that key before the
    // alias another record lists.
    EXPECT_EQ(index.definitionKey("ZOOMISH"), "Zoomish");
    // definitionKey() returns the key as the database spells it, whatever case was asked for, and
    // match() returns that key's record.
    EXPECT_EQ(index.match("zoomish")->displayName, "Zoomish Cache");
    EXPECT_EQ(index.definitionKey("Zoomer"), "Zoomish");
    EXPECT_EQ(index.definitionKey("com.example.ZOOMISH"), "Zoomish");
    EXPECT_EQ(index.match("COM.EXAMPLE.zoomish")->displayName, "Zoomish Cache");
    EXPECT_FALSE(index.definitionKey("unknown folder"));
    EXPECT_EQ(index.match("unknown folder"), nullptr);
    // Keys are exact for record lookups, not for folder names.
    EXPECT_EQ(index.record("zoomish"), nullptr);
    EXPECT_NE(index.record("Zoomish"), nullptr);
    // The identifiers keep the capitals they have in the resource, even though matching ignores
    // case. A record whose list is null gets no entry at all, so at() may only be used for keys
    // known to have one.
    EXPECT_EQ(index.bundleIDsByKey.at("Zoomish"), std::vector<std::string>{"com.Example.Zoomish"});
    EXPECT_FALSE(index.bundleIDsByKey.contains("other"));
}

TEST(ExplanationIndex, ObjectShapeMatchesByKeyAndBundleIdentifierButNeverByAlias) {
    // Here the keys are the member names of one object instead of a "key" field in each array
    // element.
    const auto index = ExplanationDatabase::Index::build(R"({
        "Thing": {"display_name": "Thing", "tag": "safe", "explanation": "E",
                  "bundle_ids": ["com.example.thing"], "aliases": ["thingy"]}})");
    ASSERT_EQ(index.records.size(), 1u);
    EXPECT_EQ(index.definitionKey("thing"), "Thing");
    // The bundle identifier still matches a folder name in this shape, yet bundleIDsByKey stays
    // empty, so the two cannot be derived from each other.
    EXPECT_EQ(index.definitionKey("com.example.thing"), "Thing");
    EXPECT_FALSE(index.definitionKey("thingy"));
    EXPECT_TRUE(index.bundleIDsByKey.empty());
}

TEST(ExplanationIndex, OneMalformedEntrySpoilsTheWholeResource) {
    // The faults in turn: a missing tag, a string where a list belongs, a number in a list of
    // names, a numeric tag in the object shape, text that is not JSON, and no text. None of them
    // may throw; each gives an index without records.
    const char* resources[] = {
        R"([{"key": "a", "display_name": "A", "explanation": "no tag"}])",
        R"([{"key": "a", "display_name": "A", "tag": "safe", "explanation": "E", "bundle_ids": "com.a"}])",
        R"([{"key": "a", "display_name": "A", "tag": "safe", "explanation": "E", "aliases": [1]}])",
        R"({"a": {"display_name": "A", "tag": 1, "explanation": "E"}})",
        "not json",
        "",
    };
    for (const char* text : resources) EXPECT_TRUE(ExplanationDatabase::Index::build(text).records.empty()) << text;
}

TEST(ExplanationRecord, TagsAndKindsReadAsTheDatabaseIntends) {
    struct Case {
        const char* tag;
        SafetyLevel level;
    };
    // Letter case is ignored for tags, and whatever is neither safe nor medium becomes unknown, so
    // a word like "fine" errs on the side of caution.
    const Case tags[] = {{"safe", SafetyLevel::safe},      {"SAFE", SafetyLevel::safe},
                         {"Medium", SafetyLevel::medium},  {"danger", SafetyLevel::unknown},
                         {"DANGER", SafetyLevel::unknown}, {"unknown", SafetyLevel::unknown},
                         {"fine", SafetyLevel::unknown}};
    for (const auto& c : tags) EXPECT_EQ(recordWith(c.tag).safetyLevel(), c.level) << c.tag;

    EXPECT_EQ(recordWith("safe", "browser").cacheKind(), CacheKind::browser);
    // Kinds are stricter than tags: a capital letter or a plural gives no kind at all, not a
    // nearest match.
    for (const char* kind : {"Browser", "browsers", ""}) EXPECT_FALSE(recordWith("safe", kind).cacheKind()) << kind;
    EXPECT_FALSE(recordWith("safe").cacheKind());
}

TEST(ExplanationRecord, EncodesOnlyThePresentMembersAndDecodesBack) {
    // The members are filled by position: name, tag, explanation, bundle identifiers, kind,
    // recovery steps, reinstall command. A member added in the middle would shift those after it.
    BundledArrayEntry entry{
        "k", BundledExplanationRecord{"D", "safe", "E", std::nullopt, "code", std::nullopt, std::nullopt},
        std::vector<std::string>{"a"}};
    const json encoded = entry;
    // Absent members are left out instead of being written as null, and the comparison below shows
    // that they come back as absent.
    EXPECT_FALSE(encoded.contains("bundle_ids"));
    EXPECT_FALSE(encoded.contains("reinstall_command"));
    EXPECT_EQ(encoded.get<BundledArrayEntry>(), entry);
}

TEST(ExplanationVerdict, TextsComeFromTheStringsTableWithTheEnglishAsDefault) {
    // The raw string needs its own delimiter because the text "Zoomish (cache)" contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    const auto table = StringsTable::fromCatalog(R"json({"sourceLanguage": "en", "strings": {
        "Zoomish Cache": {"localizations": {"en": {"stringUnit": {"value": "Zoomish (cache)"}},
                                            "de": {"stringUnit": {"value": "Zoomish-Zwischenspeicher"}}}},
        "E1": {}}})json");
    const BundledExplanationRecord record{"Zoomish Cache", "medium",         "E1", std::nullopt, std::nullopt,
                                          "Reopen it.",    "zoomish install"};
    // Three lookups, three outcomes: the headline has an English value, "E1" is listed without
    // one, and the recovery text is not listed at all. The last two fall back to the text itself.
    auto info = ExplanationDatabase::safetyInfo(record, std::nullopt, table);
    // The record has a reinstall command of its own, yet the verdict carries none, since that
    // field is filled from the argument alone.
    EXPECT_EQ(info, (SafetyInfo{SafetyLevel::medium, "Zoomish (cache)", "E1", "Reopen it.", std::nullopt}));
    info = ExplanationDatabase::safetyInfo(record, "brew reinstall zoomish", table);
    EXPECT_EQ(info.reinstallCommand, "brew reinstall zoomish");

    // This catalog has no English value, so the German text can only have been chosen through the
    // language argument.
    const auto german = StringsTable::fromCatalog(R"({"sourceLanguage": "en", "strings": {
        "Zoomish Cache": {"localizations": {"de": {"stringUnit": {"value": "Zoomish-Zwischenspeicher"}}}}}})",
                                                  "de");
    EXPECT_EQ(german.text("Zoomish Cache"), "Zoomish-Zwischenspeicher");
    // A catalog that cannot be parsed gives a table that returns each key as its text, so the user
    // still sees English.
    EXPECT_EQ(StringsTable::fromCatalog("broken").text("Zoomish Cache"), "Zoomish Cache");
}

TEST(ExplanationVerdict, AnExpectedNameTheDatabaseLacksIsNotSure) {
    // The name asked for becomes the headline, so the user can see what the uncertain verdict is
    // about.
    EXPECT_EQ(ExplanationDatabase::safetyInfoForUnknownBundledLookup("Mystery Tool"),
              (SafetyInfo{SafetyLevel::unknown, "Mystery Tool",
                          "We are not sure what this is. We recommend leaving it alone.", "", std::nullopt}));
    // An unknown key gives no kind and an empty list, not an error, so callers may ask without
    // checking first.
    EXPECT_FALSE(ExplanationDatabase::kind("no-such-key"));
    EXPECT_TRUE(ExplanationDatabase::allBundleIDs("no-such-key").empty());
    // Checks the first element because the order of the list matters here: the main identifier has
    // to stay in front when others are added.
    EXPECT_EQ(ExplanationDatabase::allBundleIDs("chrome").front(), "com.google.Chrome");
}

}  // namespace
