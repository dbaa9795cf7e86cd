/*
 * Checks the rules that decide which files an uninstall may claim for an app and which paths it
 * may move. The matching tests pass a bare file name, a category and an app to matchReason and
 * compare the reason that comes back, and safetyInfo then turns such a reason into a level and
 * wording. Those tests share exampleApp and catalog and touch no disk. The tests on AppsTest first
 * lay out folders, links, bundles or a mount table in a temporary home, because their answers
 * depend on what lies there.
 */
#include "AppsFixture.h"
#include "Services/Apps/AppUninstallScanPolicy.h"

using namespace vantorel;
using namespace vantorel::testing;
namespace Policy = AppUninstallScanPolicy;
using C = UninstallCategory;

namespace {

// Covers three states of the identifier: a usable one by default, none with std::nullopt, and one
// that is present but empty with "". Nothing is created at bundleURL, and a test that needs
// another name sets it on the returned value.
InstalledApp exampleApp(std::optional<std::string> identifier = "com.example.app") {
    InstalledApp app;
    app.name = "Example";
    app.bundleURL = "/Applications/Example.app";
    app.bundleID = std::move(identifier);
    return app;
}

// The entry ties both folders to the identifier com.example.app, so an app lacking that identifier
// gets no match from it even if it is named Example.
const AppDotFolderCatalog catalog({{"com.example.app", "Example", {"~/.example", "~/.config/example"}}});

// The category decides as much as the name does: com.example.app.agent.plist is claimed among
// launch agents but not among preferences, and Example is claimed in application support but not
// in caches.
TEST(UninstallMatchTest, LeftoversAreTiedToAnAppByItsIdentifierOrNameWhereEachCounts) {
    struct Case {
        const char* name;
        C category;
        std::optional<MatchReason> reason;
    };
    // Identifiers and app names are compared without regard to case, so COM.Example.App.plist
    // still matches once its suffix is set aside. Catalog folders are compared exactly, so
    // .Example fails where .example matches. In group containers the identifier may follow a team
    // prefix, "group." or both, but not another word such as "other.".
    const Case cases[] = {
        {"COM.Example.App.plist", C::preferences, MatchReason::bundleID},
        {"com.example.app.agent.plist", C::preferences, std::nullopt},
        {"com.example.app.agent.plist", C::launchAgents, MatchReason::bundleID},
        {"com.example.app.helper.plist", C::launchDaemons, MatchReason::bundleID},
        {"com.example.app.savedState", C::savedState, MatchReason::bundleID},
        {"com.example.app.binarycookies", C::caches, MatchReason::bundleID},
        {"com.example.app", C::containers, MatchReason::bundleID},
        {"ABCDE12345.com.example.app", C::groupContainers, MatchReason::groupID},
        {"group.com.example.app", C::groupContainers, MatchReason::groupID},
        {"ABCDE12345.group.com.example.app", C::groupContainers, MatchReason::groupID},
        {"other.com.example.app", C::groupContainers, std::nullopt},
        {"Example", C::groupContainers, std::nullopt},
        {"Example", C::caches, std::nullopt},
        {"Example", C::applicationSupport, MatchReason::appName},
        {"example", C::logs, MatchReason::appName},
        {"Example", C::other, MatchReason::appName},
        {".example", C::homeFolderData, MatchReason::dotFolderCatalog},
        {".Example", C::homeFolderData, std::nullopt},
        {"example", C::homeFolderData, MatchReason::dotFolderCatalog},  // the last part of ~/.config/example
    };
    // The category is printed too, because the same name appears in several rows with different
    // answers.
    for (const auto& test : cases)
        EXPECT_EQ(Policy::matchReason(test.name, test.category, exampleApp(), catalog), test.reason)
            << test.name << " " << rawValue(test.category);
}

// "Google" or "com.adobe" names a vendor, whose other apps keep folders of
// that name: it claims nothing by identifier, not even its exact forms.
TEST(UninstallMatchTest, AShortOrVendorIdentifierClaimsNothingByIdentifier) {
    struct Case {
        const char* identifier;
        const char* name;
        C category;
        std::optional<MatchReason> reason;
    };
    // Taken as a suffix, "app" would claim ABCDE12345.com.other.app, and taken as a prefix,
    // com.example would claim com.example.otherapp.plist. The number of parts is not the whole
    // test: Acme.Editor has two parts, like com.example, and still matches.
    const Case cases[] = {
        {"app", "ABCDE12345.com.other.app", C::groupContainers, std::nullopt},
        {"app", "group.app", C::groupContainers, std::nullopt},
        {"com.example", "com.example.otherapp.plist", C::launchDaemons, std::nullopt},
        {"com.example", "ABCDE12345.com.example", C::groupContainers, std::nullopt},
        {"com.example", "com.example.plist", C::preferences, std::nullopt},
        {"app", "app.plist", C::launchAgents, std::nullopt},
        {"Google", "Google", C::applicationSupport, std::nullopt},
        {"Google", "google.plist", C::preferences, std::nullopt},
        {"com.adobe", "com.adobe", C::applicationSupport, std::nullopt},
        {"Acme.Editor", "acme.editor.plist", C::preferences, MatchReason::bundleID},
        {"com.adobe.Photoshop", "com.adobe.Photoshop", C::applicationSupport, MatchReason::bundleID},
    };
    // The app is still named Example here, so no row can match by name and each answer speaks of
    // the identifier alone.
    for (const auto& test : cases)
        EXPECT_EQ(Policy::matchReason(test.name, test.category, exampleApp(test.identifier), catalog), test.reason)
            << test.identifier << " " << test.name;

    // A name match stays one.
    auto google = exampleApp("Google");
    // Name and identifier are now the same word. The identifier still claims nothing, and the
    // match is reported as appName, which leads to the lower safety level.
    google.name = "Google";
    EXPECT_EQ(Policy::matchReason("Google", C::applicationSupport, google, catalog), MatchReason::appName);
}

// The space may stay, vanish or become a hyphen or underscore, and case is ignored, so Sync Master
// also covers SyncMaster and sync-master.
TEST(UninstallMatchTest, ANameOfSeveralWordsMatchesInEachOfItsSpellings) {
    auto sync = exampleApp("com.example.syncmaster");
    sync.name = "Sync Master";
    for (const char* name : {"Sync Master", "SyncMaster", "sync-master", "Sync_Master"})
        EXPECT_EQ(Policy::matchReason(name, C::applicationSupport, sync, catalog), MatchReason::appName) << name;
    // The whole name has to fit. A part of it or a longer name may belong to another app, and a
    // dot is not one of the accepted separators.
    for (const char* name : {"Sync", "SyncMasterPro", "Sync.Master"})
        EXPECT_EQ(Policy::matchReason(name, C::applicationSupport, sync, catalog), std::nullopt) << name;
    // A joined spelling counts for no more than the plain name does, and caches accept neither.
    EXPECT_EQ(Policy::matchReason("SyncMaster", C::caches, sync, catalog), std::nullopt);
}

// "UBF8T346G9.Office" is the group of every app of that team or suite: no
// app claims it by carrying its name as an identifier.
TEST(UninstallMatchTest, AContainerNamedByATeamIsNeverAnIdentifierMatch) {
    // The identifier equals the container's name letter for letter, the strongest case for a
    // match, and must still be refused.
    const auto office = exampleApp("UBF8T346G9.Office");
    EXPECT_EQ(Policy::matchReason("UBF8T346G9.Office", C::groupContainers, office, catalog), std::nullopt);
    // Identifiers are otherwise compared without case, so the refusal has to hold for the
    // lower-case form as well.
    EXPECT_EQ(Policy::matchReason("ubf8t346g9.office", C::groupContainers, office, catalog), std::nullopt);
    // The group rules still hold for a team's group of one app.
    const auto word = exampleApp("com.microsoft.Word");
    // What follows the team prefix is this app's whole identifier, which makes the group its own.
    // In the next check only a suite name follows the prefix, so nothing ties it to the app.
    EXPECT_EQ(Policy::matchReason("UBF8T346G9.com.microsoft.Word", C::groupContainers, word, catalog),
              MatchReason::groupID);
    EXPECT_EQ(Policy::matchReason("UBF8T346G9.Office", C::groupContainers, word, catalog), std::nullopt);
}

TEST(UninstallMatchTest, AnAppWithoutAnIdentifierMatchesOnlyByName) {
    EXPECT_EQ(Policy::matchReason("Example", C::applicationSupport, exampleApp(std::nullopt), catalog),
              MatchReason::appName);
    // The catalog lists an app of this very name, but its folders are found through the
    // identifier, which is missing here.
    EXPECT_EQ(Policy::matchReason(".example", C::homeFolderData, exampleApp(std::nullopt), catalog), std::nullopt);
    // An empty identifier has to count as none: used as a prefix, an empty string would fit every
    // file name.
    EXPECT_EQ(Policy::matchReason("Example.plist", C::preferences, exampleApp(""), catalog), std::nullopt);
}

// The texts are compared whole, so a change of wording has to be made here too. The article
// follows the category, "An application support" but "A caches", and a match by name or catalog
// gets medium where an identifier match gets safe.
TEST(UninstallSafetyTest, EachReasonExplainsItselfWithTheRightArticle) {
    const auto support = Policy::safetyInfo(MatchReason::bundleID, C::applicationSupport, "/x", "Example");
    EXPECT_EQ(support.level, SafetyLevel::safe);
    EXPECT_EQ(support.headline, "Example Application Support");
    EXPECT_EQ(support.explanation,
              "An application support file that belongs to Example, matched by its identifier. Safe to remove with the "
              "app.");
    EXPECT_EQ(support.recoverySteps, "Example recreates what it needs the next time it runs.");
    EXPECT_EQ(Policy::safetyInfo(MatchReason::groupID, C::caches, "/x", "Example").explanation,
              "A caches file that belongs to Example, matched by its identifier. Safe to remove with the app.");

    const auto byName = Policy::safetyInfo(MatchReason::appName, C::logs, "/x", "Example");
    EXPECT_EQ(byName.level, SafetyLevel::medium);
    EXPECT_EQ(byName.explanation,
              "This logs folder is named after Example, but was matched by name rather than "
              "identifier. Check it belongs to this app before removing.");
    EXPECT_EQ(Policy::safetyInfo(MatchReason::dotFolderCatalog, C::homeFolderData, "/x", "Example").level,
              SafetyLevel::medium);

    // The bundle itself has its own wording: the headline is the bare app name, and recovery means
    // reinstalling, since the app cannot recreate itself.
    const auto bundle = Policy::safetyInfo(MatchReason::appBundle, C::bundle, "/Applications/Example.app", "Example");
    EXPECT_EQ(bundle.level, SafetyLevel::safe);
    EXPECT_EQ(bundle.headline, "Example");
    EXPECT_EQ(bundle.recoverySteps, "Reinstall Example from its original source if you need it again.");
    EXPECT_FALSE(bundle.reinstallCommand);
    // Reason and category are the same as above. The level drops to medium because this bundle
    // lies in a caches folder and not in /Applications.
    EXPECT_EQ(Policy::safetyInfo(MatchReason::appBundle, C::bundle, "/Library/Caches/Tool.app", "Tool").level,
              SafetyLevel::medium);
}

TEST_F(AppsTest, LeftoverRootsGiveTheirCategoryToWhatLiesInsideThem) {
    // A root that is added or dropped fails here even if no path below exercises it.
    EXPECT_EQ(Policy::leftoverSearchRoots(home.home()).size(), 12u);
    EXPECT_EQ(Policy::leftoverCategory(home.path("Library/HTTPStorages/com.example.app"), home.home()), C::caches);
    EXPECT_EQ(Policy::leftoverCategory(home.roots().library / "LaunchAgents/x.plist", home.home()), C::launchAgents);
    // A root has no category of its own, so the shared folder is not taken for a leftover; only
    // what lies inside it is.
    EXPECT_EQ(Policy::leftoverCategory(home.path("Library/Caches"), home.home()), std::nullopt);
    EXPECT_EQ(Policy::leftoverCategory(home.path("Documents/x"), home.home()), std::nullopt);
}

// Either the location or the identifier is enough. The system paths are passed without an
// identifier, so the location alone has to protect them.
TEST_F(AppsTest, ProtectedAppsAreTheSystemsAndTheApplicationsOwn) {
    EXPECT_TRUE(Policy::isProtectedApp("/System/Applications/Mail.app", std::nullopt));
    EXPECT_TRUE(Policy::isProtectedApp(home.roots().system / "Applications/Mail.app", std::nullopt));
    const auto linked = home.makeSymlink("Linked.app", home.roots().system / "Applications/Mail.app");
    // A symlink can be made before its target. By the time of the check it leads to a real folder,
    // and the answer follows the target, because the link itself lies outside the system's
    // applications.
    fs::create_directories(home.roots().system / "Applications/Mail.app");
    EXPECT_TRUE(Policy::isProtectedApp(linked, std::nullopt));
    EXPECT_TRUE(Policy::isProtectedApp("/Applications/Brisklet.app", "local.vantorel.app"));
    // This comparison respects case, unlike the identifier comparison in matchReason.
    EXPECT_FALSE(Policy::isProtectedApp("/Applications/Brisklet.app", "LOCAL.vantorel.app"));
    EXPECT_FALSE(Policy::isProtectedApp("/Applications/Example.app", std::nullopt));
}

TEST_F(AppsTest, TheGuardAcceptsOnlyWhatAnUninstallMayMove) {
    // Dot folders directly in the home are eligible only when catalogued: .tool is listed and
    // accepted, .unlisted is refused. The entry .moved is listed but is made a link below, which
    // rules it out although its target stays in the home.
    const AppDotFolderCatalog tools({{"com.example.tool", "Tool", {"~/.tool", "~/.moved"}}});
    const auto h = home.home();
    home.makeFolder(".tool");
    home.makeFolder("Elsewhere");
    home.makeSymlink(".moved", h / "Elsewhere");
    home.makeFolder(".unlisted");
    // The .app suffix alone does not make a bundle. Plain.app has no Info.plist and counts as an
    // ordinary folder, while Real.app has one and is refused outside an applications folder.
    home.makeFolder("Library/Application Support/Plain.app");
    home.writeFile("Library/Application Support/Real.app/Contents/Info.plist", "<plist/>");
    home.makeFolder("Library/Application Support/Deep/Nested.app");
    const auto inApplications = app(applications() / "Vendor", "Example");
    const auto hidden = app(applications() / ".hidden", "Hidden");
    const auto ours = app(applications(), "Brisklet", "local.vantorel.app");
    const auto stray = app(h / "Downloads", "Stray");
    const auto stick = drive("Stick");
    const auto ro = drive("Locked");
    // The table only describes the mounts, so a bundle can still be written below to the drive
    // marked ro. The guard reads the table and refuses that bundle.
    writeMountTable({{stick}, {ro, "ext4", "ro"}});
    const auto onDrive = app(stick / "Applications", "Portable");
    const auto onLockedDrive = app(ro / "Applications", "Frozen");

    struct Case {
        fs::path path;
        bool eligible;
    };
    // Roots are refused and their contents accepted at any depth. The system's data folders are
    // refused with everything below them, whatever the case, but by whole component: AddressBook
    // is barred and AddressBookSync is not.
    const Case cases[] = {
        {h / "Library/Caches", false},
        {h / "Library/Caches/com.example.app", true},
        {h / "Library/Caches/com.example.app/deep/file", true},
        {home.roots().library / "LaunchDaemons", false},
        {home.roots().library / "LaunchDaemons/com.example.app.helper.plist", true},
        {"/System/Applications/X.app", false},
        {"/System/Library/Caches/x", false},
        {h / "Library/Application Support/Plain.app", true},
        {h / "Library/Application Support/Real.app", false},
        {h / "Library/Application Support/Deep/Nested.app", false},
        {h / ".tool", true},
        {h / ".moved", false},
        {h / ".unlisted", false},
        {h / "Documents", false},
        {inApplications, true},
        {hidden, false},
        {ours, false},
        {stray, false},
        {onDrive, true},
        {onLockedDrive, false},
        // The system's own data folders, whoever is named like them.
        {h / "Library/Application Support/AddressBook", false},
        {h / "Library/Application Support/addressbook", false},
        {h / "Library/Application Support/MobileSync/Backup/x", false},
        {h / "Library/Application Support/com.apple.TCC", false},
        {home.roots().library / "Application Support/Knowledge", false},
        {h / "Library/Logs/DiagnosticReports", false},
        {h / "Library/Logs/DiagnosticReports/Tool.crash", false},
        {h / "Library/Application Support/AddressBookSync", true},
        {h / "Library/Logs/Tool", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Policy::isEligibleForUninstallDeletion(test.path, places(), tools), test.eligible) << test.path;
}

// A path need not exist to pass, as Real/Missing shows. Link/Sub is refused although it leads to
// Real/Sub inside the same home, and the home is not inside itself.
TEST_F(AppsTest, StayingInsideTheHomeMeansNoLinkBelowIt) {
    home.makeFolder("Real/Sub");
    home.makeSymlink("Link", home.path("Real"));
    EXPECT_TRUE(Policy::staysInsideHomeWithoutLinks(home.path("Real/Sub"), home.home()));
    EXPECT_TRUE(Policy::staysInsideHomeWithoutLinks(home.path("Real/Missing"), home.home()));
    EXPECT_FALSE(Policy::staysInsideHomeWithoutLinks(home.path("Link/Sub"), home.home()));
    EXPECT_FALSE(Policy::staysInsideHomeWithoutLinks(home.home(), home.home()));
    EXPECT_FALSE(Policy::staysInsideHomeWithoutLinks(home.base() / "Applications", home.home()));
}

}  // namespace
