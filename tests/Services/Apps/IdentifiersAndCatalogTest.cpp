/*
 * Checks by table how names are judged to be bundle, team, Apple or vendor identifiers, and how
 * the catalog that assigns hidden home folders to apps is parsed and searched. The identifier
 * rules work on text, helped in one case by a set of identifiers already seen. Parsing has three
 * outcomes: a catalog, a validation error naming the bad row, or a message for JSON of the wrong
 * form. One bad row refuses the whole catalog, so a lookup never works on part of one.
 */
#include <gtest/gtest.h>

#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"

using namespace vantorel;
using Kind = AppDotFolderCatalog::ValidationError::Kind;
namespace fs = std::filesystem;

namespace {

TEST(IdentifierShapeTest, BundleTeamAndAppleIdentifiersAreKnownByTheirShape) {
    struct Case {
        const char* text;
        bool bundle;
        bool team;
    };
    // A bundle identifier needs at least two non-empty pieces and can't start with a digit, which
    // also rules out UUIDs, as they have no dots. A team identifier is ten capitals or digits:
    // "ABCDE1234" is one short, while "ABCDE-1234" has the length and fails on its hyphen.
    const Case cases[] = {
        {"com.example.app", true, false},
        {"Example", false, false},
        {"com..example", false, false},
        {".example.app", false, false},
        {"example.app.", false, false},
        {"1example.app", false, false},
        {"com.example app", false, false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false, false},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", false, false},
        {"ABCDE12345", false, true},
        {"abcde12345", false, false},
        {"ABCDE1234", false, false},
        {"ABCDE-1234", false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(OrphanLeftoverScanPolicy::looksLikeBundleID(test.text), test.bundle) << test.text;
        EXPECT_EQ(OrphanLeftoverScanPolicy::isTeamIdentifier(test.text), test.team) << test.text;
    }
    EXPECT_TRUE(OrphanLeftoverScanPolicy::isAppleIdentifier("com.apple.safari"));
    // The pair "com.apple" counts anywhere in the name, but as whole pieces: "com.applesauce"
    // merely begins with the same letters.
    EXPECT_TRUE(OrphanLeftoverScanPolicy::isAppleIdentifier("org.example.com.apple.bridge"));
    EXPECT_FALSE(OrphanLeftoverScanPolicy::isAppleIdentifier("com.applesauce.app"));
}

// A dotted folder name is an identifier only when it reads as a reverse
// domain, or when the system has seen it used as one.
TEST(IdentifierShapeTest, AFolderNameIsAnIdentifierOnlyAsAReverseDomainOrWhenSeen) {
    // The seen identifiers are in lower case; names are lowered before the lookup, so
    // "Notes.archive" matches "notes.archive".
    const std::set<std::string> seen{"notion.id", "notes.archive", "de.example.app"};
    struct Case {
        const char* name;
        bool identifier;
    };
    // A known domain such as "com" is enough by itself, in any case, and `io` passes unseen
    // despite its two letters. "de.example.app" passes because it was seen, while
    // "de.example-shop.app" has the same shape and fails. Odd characters and empty pieces fail
    // even after "com".
    const Case cases[] = {
        {"com.example.app", true},
        {"COM.Example.App", true},
        {"io.github.tool", true},
        // Two letters first: a country's domain or a person's word, told
        // apart only by what the system saw.
        {"us.zoom.xos", false},
        {"my.notes.2021", false},
        {"tv.shows.archive", false},
        {"uk.tax.returns", false},
        {"de.example.app", true},
        {"IO.github.Tool", true},
        {"de.example-shop.app", false},
        {"com.example", true},
        {"backup.2023", false},
        {"Notes.archive", true},
        {"Archive.notes", false},
        {"notion.id", true},
        {"Project.v2", false},
        {"com", false},
        {"com.exa mple", false},
        {"com..example", false},
        {"com.example_app", false},
        {"com.example.", false},
        // Two letters read as a country only before a domain and a product.
        {"my.notes", false},
        {"tv.shows-2021", false},
        {"My.Notes.Pro", false},
        {"tv.shows", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(OrphanLeftoverScanPolicy::namesIdentifier(test.name, seen), test.identifier) << test.name;
    // The same name passed in the table, so it was the seen set that decided and not its shape.
    EXPECT_FALSE(OrphanLeftoverScanPolicy::namesIdentifier("Notes.archive", {}));
    // Being seen outweighs the shape: this name and the next were refused in the table, where the
    // set lacked them.
    EXPECT_TRUE(OrphanLeftoverScanPolicy::namesIdentifier("tv.shows-2021", {"tv.shows-2021"}));
    EXPECT_TRUE(OrphanLeftoverScanPolicy::namesIdentifier("us.zoom.xos", {"us.zoom.xos"}));
    EXPECT_TRUE(OrphanLeftoverScanPolicy::namesIdentifier("UK.Tax.Returns", {"uk.tax.returns"}));
}

// A vendor identifier names a maker without a product, so it can't stand for a single app. The
// naming pieces are what is left, in lower case, once a leading domain is dropped.
TEST(IdentifierShapeTest, OnePieceOrAReverseDomainAndOneMoreNamesAVendor) {
    struct Case {
        const char* identifier;
        bool vendor;
        std::vector<std::string> naming;
    };
    // "Acme.Editor" has two pieces like "com.adobe", but "Acme" is no domain, so it names a
    // product and keeps both pieces. The `us` of "us.zoom.xos" is dropped here without having been
    // seen.
    const Case cases[] = {
        {"Google", true, {"google"}},
        {"com.adobe", true, {"adobe"}},
        {"Acme.Editor", false, {"acme", "editor"}},
        {"com.google.Chrome", false, {"google", "chrome"}},
        {"us.zoom.xos", false, {"zoom", "xos"}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(OrphanLeftoverScanPolicy::isVendorIdentifier(test.identifier), test.vendor) << test.identifier;
        EXPECT_EQ(OrphanLeftoverScanPolicy::namingPieces(test.identifier), test.naming) << test.identifier;
    }
}

// `apps` is pasted in as it stands, so several entries need their own commas, and empty text gives
// a valid catalog without apps.
std::string catalogJSON(const std::string& apps) {
    return R"({"apps": [)" + apps + "]}";
}

// `folders` is raw JSON with its quotes, which lets a case list more than one folder.
std::string entryJSON(const std::string& id, const std::string& folders) {
    return R"({"bundle_id": ")" + id + R"(", "display_name": "App", "folders": [)" + folders + "]}";
}

TEST(AppDotFolderCatalogTest, ABadRowRefusesTheWholeCatalog) {
    struct Case {
        std::string json;
        std::optional<AppDotFolderCatalog::ValidationError> error;
    };
    // An error holds its kind, the offending text and, for a shared parent, the folder inside it.
    // "~/.cache" is refused because another app owns "~/.cache/app" and removing the parent would
    // take that along. The parent is named first although its row comes second. The Apple check
    // ignores case, and paths with "..", doubled or trailing slashes are refused instead of being
    // tidied.
    const Case cases[] = {
        {catalogJSON(entryJSON("com.example.a", R"("~/.a", "~/.tool/sub")")), std::nullopt},
        {catalogJSON(""), std::nullopt},
        {catalogJSON(entryJSON("Example", R"("~/.a")")), {{Kind::badBundleID, "Example", {}}}},
        {catalogJSON(entryJSON("COM.Apple.Thing", R"("~/.a")")), {{Kind::appleBundleID, "COM.Apple.Thing", {}}}},
        {catalogJSON(entryJSON("org.x.com.apple.y", R"("~/.a")")), {{Kind::appleBundleID, "org.x.com.apple.y", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.")")), {{Kind::notAHiddenHomeFolder, "~/.", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/visible")")), {{Kind::notAHiddenHomeFolder, "~/visible", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.app/")")), {{Kind::notAHiddenHomeFolder, "~/.app/", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.app//sub")")),
         {{Kind::notAHiddenHomeFolder, "~/.app//sub", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.app/../x")")),
         {{Kind::notAHiddenHomeFolder, "~/.app/../x", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("/etc/.x")")), {{Kind::notAHiddenHomeFolder, "/etc/.x", {}}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.cache/app")") + "," +
                     entryJSON("com.example.b", R"("~/.cache")")),
         {{Kind::sharedParent, "~/.cache", "~/.cache/app"}}},
        {catalogJSON(entryJSON("com.example.a", R"("~/.tool")") + "," + entryJSON("com.example.b", R"("~/.tool")")),
         {{Kind::duplicateFolder, "~/.tool", {}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.json);
        const auto parsed = AppDotFolderCatalog::parse(test.json);
        if (test.error) {
            // Has to be an assertion that stops the test, since `std::get` throws when the variant
            // holds something else.
            ASSERT_TRUE(std::holds_alternative<AppDotFolderCatalog::ValidationError>(parsed));
            EXPECT_EQ(std::get<AppDotFolderCatalog::ValidationError>(parsed), *test.error);
        } else {
            EXPECT_TRUE(std::holds_alternative<AppDotFolderCatalog>(parsed));
        }
    }
    // Broken JSON, missing fields and wrong types come back as a message, not as a validation
    // error, because there is no readable row to name.
    for (const char* malformed :
         {"{", R"({"apps": [{"bundle_id": "com.example.a"}]})", R"({"apps": {}})",
          R"({"apps": [{"bundle_id": "com.example.a", "display_name": "A", "folders": "~/.a"}]})"})
        EXPECT_TRUE(std::holds_alternative<std::string>(AppDotFolderCatalog::parse(malformed))) << malformed;
}

TEST(AppDotFolderCatalogTest, AFolderIsFoundOnlyAsListed) {
    const AppDotFolderCatalog catalog(
        {{"com.example.a", "A", {"~/.app", "~/.config/a"}}, {"com.example.b", "B", {"~/.b"}}});
    const fs::path home = "/Users/tester";
    EXPECT_EQ(catalog.entry(home / ".app", home)->bundleID, "com.example.a");
    // The looked-up path is normalised first, so a trailing slash or an "x/.." makes no
    // difference. The catalog's own folders get no such leniency when parsed.
    EXPECT_EQ(catalog.entry("/Users/tester/.app/", home)->bundleID, "com.example.a");
    EXPECT_EQ(catalog.entry("/Users/tester/x/../.b", home)->bundleID, "com.example.b");
    // A folder inside a listed one isn't itself listed, and letter case counts. Both give null, so
    // callers have to check before using the entry.
    EXPECT_EQ(catalog.entry(home / ".app/sub", home), nullptr);
    EXPECT_EQ(catalog.entry(home / ".App", home), nullptr);
    // A listed folder must begin with "~/" and have something after it; otherwise there is no path
    // to build.
    EXPECT_EQ(AppDotFolderCatalog::url("~/", home), std::nullopt);
    EXPECT_EQ(AppDotFolderCatalog::url(".x", home), std::nullopt);
}

TEST(AppDotFolderCatalogTest, TheShippedCatalogIsValid) {
    // Checked before the comparison, as two empty catalogs would also be equal.
    EXPECT_FALSE(AppDotFolderCatalog::shared().entries().empty());
    EXPECT_EQ(AppDotFolderCatalog::loadResource(), AppDotFolderCatalog::shared());
}

}  // namespace
