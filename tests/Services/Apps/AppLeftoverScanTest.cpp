/*
 * Checks which files are offered when an app is uninstalled, and which are kept because another
 * app uses them. Most tests build bundles and Library folders in a temporary home, run
 * leftoverStream and compare the items in the order they arrive. The match rule, group claims,
 * survivor claims and folder summary are also asked directly. A leftover has to pass both sides:
 * it must match the app being removed, and no app that stays may be its claimant.
 */
#include <random>

#include "AppsFixture.h"
#include "Services/Apps/AppFolderSummary.h"
#include "Services/Apps/AppGroupClaims.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Safety/JunkLocations.h"
#include "support/CodeSignatureFixture.h"
#include "support/FakeSizing.h"
#include "Platform/AsciiCase.h"
#include "support/FixedRunningApps.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Builds apps on disk and runs scans on them with fixed running apps and fake sizes. The scanner
// is never handed the sizing object, yet the object records the scanner's runs, so it has to exist
// before a scan starts.
class LeftoverScanTest : public AppsTest {
protected:
    AppUninstallScanner scanner(AppDotFolderCatalog catalog = {}) const {
        return AppUninstallScanner(places(), catalog, {}, std::make_shared<FixedRunningApps>());
    }
    // Writes a real bundle into the built-in applications folder and returns the matching record.
    // The scan therefore always has a bundle to report.
    InstalledApp installed(const std::string& name, const std::string& identifier) const {
        InstalledApp record;
        record.name = name;
        record.bundleID = identifier;
        record.bundleURL = app(applications(), name, identifier);
        return record;
    }
    // Takes the stream over and reads until it ends, so the scan is complete when this returns.
    static std::vector<UninstallItem> collect(EventStream<UninstallItem> stream) {
        std::vector<UninstallItem> items;
        while (auto item = stream.next()) items.push_back(std::move(*item));
        return items;
    }
    // Keeps only the last path component, so equal names from different roots look alike; tests
    // that care also check category or reason.
    static std::vector<std::string> names(const std::vector<UninstallItem>& items) {
        std::vector<std::string> found;
        for (const auto& item : items) found.push_back(item.path.filename().string());
        return found;
    }
    fixtures::FakeSizing sizing;
};

TEST_F(LeftoverScanTest, AnAppWithoutLeftoversIsItsMeasuredBundleAlone) {
    const auto tool = installed("Tool", "com.example.tool");
    const auto items = collect(scanner().leftoverStream(tool));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, tool.bundleURL);
    EXPECT_EQ(items[0].category, UninstallCategory::bundle);
    EXPECT_EQ(items[0].matchReason, MatchReason::appBundle);
    EXPECT_TRUE(items[0].isSelected);
    EXPECT_EQ(items[0].sizeBytes, 4096);
}

TEST_F(LeftoverScanTest, AKnownBundleSizeLeavesTheBundleUnmeasured) {
    const auto tool = installed("Tool", "com.example.tool");
    home.makeFolder("Library/Caches/com.example.tool");
    // A size of 0 is a known size and must be passed on as it is, not treated as missing. Only the
    // cache folder is then measured.
    const auto items = collect(scanner().leftoverStream(tool, 0));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sizeBytes, 0);
    EXPECT_EQ(items[1].sizeBytes, 4096);
    // Looks through every sizing run, so the bundle may not have been measured and its result
    // dropped either.
    for (const auto& run : sizing.runs())
        for (const auto& path : run.paths) EXPECT_NE(path, tool.bundleURL.string());
}

TEST_F(LeftoverScanTest, LibraryMatchesComeRootByRootWithTheirCategoriesAndReasons) {
    const auto tool = installed("Tool", "com.example.tool");
    home.makeFolder("Library/Application Support/Tool");
    // Two near misses are planted here: this name with a leading dot, and "com.example.toolbox",
    // which only begins like the identifier. "com.example.tool.helper.plist" does count, because a
    // dot follows the identifier.
    home.makeFolder("Library/Application Support/.com.example.tool");
    home.writeFile("Library/Preferences/com.example.tool.plist");
    home.makeFolder("Library/Group Containers/ABCDE12345.com.example.tool");
    home.writeFile("Library/LaunchAgents/com.example.tool.helper.plist");
    home.makeFolder("Library/Caches/com.example.toolbox");
    home.makeFolder("Library/Containers/com.example.tool");

    const auto items = collect(scanner().leftoverStream(tool));
    // The order is that of the scanner's roots, not of creation: the Containers folder was made
    // last but comes before the group container.
    EXPECT_EQ(names(items), (std::vector<std::string>{"Tool.app", "Tool", "com.example.tool.plist", "com.example.tool",
                                                      "ABCDE12345.com.example.tool", "com.example.tool.helper.plist"}));
    EXPECT_EQ(items[1].matchReason, MatchReason::appName);
    EXPECT_EQ(items[4].matchReason, MatchReason::groupID);
    EXPECT_EQ(items[5].category, UninstallCategory::launchAgents);
    // Only what carries the app's own identity starts ticked; a folder that
    // merely has its name is the user's to confirm.
    std::vector<bool> ticked;
    for (const auto& item : items) ticked.push_back(item.isSelected);
    EXPECT_EQ(ticked, (std::vector<bool>{true, false, true, true, true, true}));
}

TEST_F(LeftoverScanTest, TheSystemsOwnDataFoldersAreNoAppsLeftoversWhateverItIsCalled) {
    for (const auto& folder : CacheDiscoveryPaths::systemDataFolders()) {
        const std::string name(folder.name);
        // With the folder's own name as both app name and identifier, this app has the strongest
        // claim possible, and still only its bundle may be found.
        const auto named = installed(name, name);
        home.makeFolder("Library/" + std::string(folder.libraryFolder) + "/" + name + "/data");
        EXPECT_EQ(names(collect(scanner().leftoverStream(named))), std::vector<std::string>{name + ".app"}) << name;
    }
    // The junk scanner leaves the same folders of Application Support alone,
    // by the same list.
    for (const auto& folder : CacheDiscoveryPaths::systemDataFolders())
        EXPECT_EQ(CacheDiscoveryPaths::excludedApplicationSupportRoots().contains(folder.name),
                  folder.libraryFolder == "Application Support")
            << folder.name;
}

TEST_F(LeftoverScanTest, AVendorIdentifiersFolderIsAtMostANameMatch) {
    // The identifier is one bare word, the same as a vendor's folder. It earns no identifier
    // match: the folder comes as an unticked name match, and Google.plist is not offered at all.
    const auto google = installed("Google", "Google");
    home.makeFolder("Library/Application Support/Google/Chrome/Default");
    home.writeFile("Library/Preferences/Google.plist");
    const auto items = collect(scanner().leftoverStream(google));
    ASSERT_EQ(names(items), (std::vector<std::string>{"Google.app", "Google"}));
    EXPECT_EQ(items[1].matchReason, MatchReason::appName);
    EXPECT_FALSE(items[1].isSelected);
    EXPECT_FALSE(isHighConfidence(items[1].matchReason)) << "a name match never goes through the helper";
}

TEST_F(LeftoverScanTest, TheGuardsRefusalNeitherYieldsNorClaims) {
    // The identifier itself ends in ".app", so the bundle written below bears exactly this name.
    // Being an app bundle outweighs the match.
    const auto tool = installed("Tool", "com.example.tool.app");
    // Named exactly after the identifier, but a real app bundle in a root.
    home.tree().writeAppBundle(home.path("Library/Application Support").string(), "com.example.tool",
                               "com.example.tool.app");
    EXPECT_EQ(names(collect(scanner().leftoverStream(tool))), std::vector<std::string>{"Tool.app"});
}

TEST_F(LeftoverScanTest, CatalogFoldersAreOfferedUnselectedOnlyWhenRealFolders) {
    const auto tool = installed("Tool", "com.example.Tool");
    home.makeFolder(".tool");
    home.makeFolder(".tool-extra");
    home.makeSymlink(".tool-link", home.makeFolder("elsewhere"));
    home.writeFile(".tool-file");
    // Both entries apply, as identifiers are compared without regard to case. The link, the plain
    // file and the home folder itself ("~/") give nothing, and the ".tool" without "~/" adds no
    // second item.
    const AppDotFolderCatalog catalog({{"com.example.tool", "Tool", {"~/.tool", "~/.tool-link", "~/.tool-file", "~/"}},
                                       {"COM.EXAMPLE.TOOL", "Tool", {"~/.tool-extra", ".tool"}}});
    const auto items = collect(scanner(catalog).leftoverStream(tool));
    ASSERT_EQ(names(items), (std::vector<std::string>{"Tool.app", ".tool", ".tool-extra"}));
    EXPECT_EQ(items[1].category, UninstallCategory::homeFolderData);
    EXPECT_EQ(items[1].matchReason, MatchReason::dotFolderCatalog);
    EXPECT_FALSE(items[1].isSelected);
}

TEST_F(LeftoverScanTest, SharedListingsAreUsedSkippedOrListedAgain) {
    const auto tool = installed("Tool", "com.example.tool");
    home.makeFolder("Library/Caches/com.example.tool");
    home.makeFolder("Library/Logs/Tool");
    const auto caches = home.path("Library/Caches").string();
    const auto logs = home.path("Library/Logs").string();

    auto listings = scanner().listLeftoverRoots();
    ASSERT_TRUE(listings.entriesByRoot.contains(caches));
    // Created after the listing was taken, so a scan that uses the shared listing cannot see it. A
    // scan that listed the folder again would report it.
    home.makeFolder("Library/Caches/com.example.tool.later");
    // A null listing and a missing one differ: null means skip this root, while an erased entry
    // makes the scanner list the folder itself. That is why "Tool" in Logs turns up only after the
    // erase below.
    listings.entriesByRoot[logs] = nullptr;
    EXPECT_EQ(names(collect(scanner().leftoverStream(tool, 0, listings))),
              (std::vector<std::string>{"Tool.app", "com.example.tool"}))
        << "the listing is used as it was; a root without a listing is skipped";
    listings.entriesByRoot.erase(logs);
    EXPECT_EQ(names(collect(scanner().leftoverStream(tool, 0, listings))),
              (std::vector<std::string>{"Tool.app", "com.example.tool", "Tool"}));
}

TEST_F(LeftoverScanTest, ACancelledScanYieldsNothing) {
    // Holds the measuring back until it is opened. It is declared before the sizing that refers to
    // it and so outlives it.
    std::atomic<bool> gate{false};
    fixtures::FakeSizing held(fixtures::afterGate(gate));
    const auto tool = installed("Tool", "com.example.tool");
    auto stream = scanner().leftoverStream(tool);
    while (held.runs().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above has waited until measuring began, so the cancel hits a scan in progress. The
    // gate opens only afterwards; otherwise the bundle could be delivered before the cancel.
    stream.cancel();
    gate = true;
    EXPECT_EQ(stream.next(), std::nullopt);
}

// The index that serves a shared listing finds exactly what asking the match
// rule about every entry finds.
TEST_F(LeftoverScanTest, TheListingIndexFindsExactlyWhatThePerEntryRuleFinds) {
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The pieces are parts of the identifiers below, which makes hits and near misses frequent.
    // Each name joins one to four of them with dots, for example "ABCDE12345.com.example".
    const std::vector<std::string> pieces{"com", "example", "tool", "group", "ABCDE12345", "Tool", "plist", "x"};
    std::vector<InstalledApp> apps;
    for (const auto* identifier : {"com.example.tool", "com.example", "tool.x", "com.Example.Tool.plist"}) {
        InstalledApp record;
        record.name = "Tool";
        record.bundleID = identifier;
        apps.push_back(record);
    }
    for (const auto category : {UninstallCategory::groupContainers, UninstallCategory::launchAgents,
                                UninstallCategory::applicationSupport, UninstallCategory::caches}) {
        std::vector<std::string> names;
        for (int i = 0; i < 400; ++i) {
            std::string name = pieces[random() % pieces.size()];
            for (auto n = random() % 4; n > 0; --n) name += "." + pieces[random() % pieces.size()];
            names.push_back(name);
        }
        const AppUninstallScanner::RootListing listing("/root", names, category);
        for (const auto& record : apps) {
            // Positions in rising order. The comparison below is exact, so the index must neither
            // miss an entry nor give one twice or out of order.
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < names.size(); ++i)
                if (AppUninstallScanPolicy::matchReason(names[i], category, record, {})) expected.push_back(i);
            std::vector<uint32_t> found;
            // The index may offer too many entries, since the rule filters them again, but it must
            // not leave out one the rule accepts. It is asked with lower-case text.
            for (const auto i : listing.candidates(lowercased(*record.bundleID), lowercased(record.name)))
                if (AppUninstallScanPolicy::matchReason(names[i], category, record, {})) found.push_back(i);
            EXPECT_EQ(found, expected) << *record.bundleID;
        }
    }
}

TEST_F(LeftoverScanTest, GroupClaimsComeFromSurvivorsNestedCodeAndRememberedDriveApps) {
    auto survivor = installed("Suite", "com.example.suite");
    const auto extension = survivor.bundleURL / "Contents/PlugIns/Share.appex";
    fs::create_directories(extension);
    // The group is granted to the nested extension, not to the app around it, so gathering has to
    // read the signatures of code inside the bundle. The mixed case must come out in lower case.
    fixtures::sign(extension, "com.example.suite.share", "ABCDE12345", {"ABCDE12345.GROUP.Shared"});
    UninstallItem group;
    group.path = home.path("Library/Group Containers/abcde12345.group.shared");
    group.category = UninstallCategory::groupContainers;
    UninstallItem cache;
    cache.path = home.path("Library/Caches/abcde12345.group.shared");
    cache.category = UninstallCategory::caches;
    // Stands for an app on a drive that is not connected. No bundle can be read, so its remembered
    // groups are used, under its bundle path as the key.
    DriveAppMemory::Entry remembered;
    remembered.bundlePath = "/Drive/Applications/Away.app";
    remembered.appGroups = {"Group.Away"};
    DriveAppMemory::Entry empty;
    empty.bundlePath = "/Drive/Applications/Empty.app";

    int reads = 0;
    const auto counting = [&reads](const fs::path& url) {
        ++reads;
        return CodeSignature::read(url);
    };
    EXPECT_TRUE(AppGroupClaims::gather({survivor}, {cache}, counting, {remembered}).groupsByAppID.empty());
    EXPECT_EQ(reads, 0) << "nothing is read without a group container";

    const auto claims = AppGroupClaims::gather({survivor}, {cache, group}, counting, {remembered, empty});
    // The entry without groups leaves no key, and the app's key is its own id although the
    // extension holds the group.
    EXPECT_EQ(claims.groupsByAppID,
              (std::map<std::string, std::set<std::string>>{{survivor.id(), {"abcde12345.group.shared"}},
                                                            {"/Drive/Applications/Away.app", {"group.away"}}}));
    // The folder name is compared without regard to case, since only the stored groups were put in
    // lower case.
    EXPECT_TRUE(claims.claims(survivor, "ABCDE12345.group.shared"));
    InstalledApp stranger;
    stranger.bundleURL = "/Applications/Stranger.app";
    EXPECT_FALSE(claims.claims(stranger, "abcde12345.group.shared"));

    const std::vector<InstalledApp> among{survivor};
    // The empty id excludes no app, so the survivor may answer; the next check passes its own id
    // and gets nobody.
    EXPECT_EQ(AppUninstallScanPolicy::claimant("ABCDE12345.group.shared", UninstallCategory::groupContainers, "", among,
                                               claims, {}),
              survivor);
    EXPECT_EQ(AppUninstallScanPolicy::claimant("com.example.suite", UninstallCategory::caches, survivor.id(), among,
                                               claims, {}),
              std::nullopt)
        << "the owner itself is no claimant";
    EXPECT_EQ(
        AppUninstallScanPolicy::claimant("abcde12345.group.shared", UninstallCategory::caches, "", among, claims, {}),
        std::nullopt)
        << "groups claim only group containers";
}

// An app that stays uses a folder when its identifier, name, team or bundle
// claims the folder or something inside it.
TEST_F(LeftoverScanTest, AnAppThatStaysKeepsTheFoldersItUses) {
    const auto chrome = installed("Google Chrome", "com.google.Chrome");
    auto chromium = installed("Chromium", "org.chromium.Chromium");
    const auto word = installed("Microsoft Word", "com.microsoft.Word");
    const auto excel = installed("Microsoft Excel", "com.microsoft.Excel");
    const auto photoshop = installed("Adobe Photoshop 2024", "com.adobe.Photoshop");
    const auto backup = installed("Backup Pro", "com.example.backuppro");
    const auto editor = installed("Editor", "com.example.editor");
    const auto shared = installed("Shared", "com.teamed.shared");
    // Only the signature carries this team, which is what links the app to a group container
    // starting with "ABCDE12345".
    fixtures::sign(shared.bundleURL, "com.teamed.shared", "ABCDE12345");
    InstalledApp helper;
    helper.name = "Vendor Helper";
    helper.bundleID = "com.vendor.helper";
    // This bundle lies inside the folder that is to be judged: removing "Vendor Tools" would
    // remove the app with it.
    helper.bundleURL = app(home.path("Library/Application Support/Vendor Tools"), "Vendor Helper", "com.vendor.helper");

    const auto support = [&](const std::string& name) { return home.path("Library/Application Support/" + name); };
    home.makeFolder("Library/Application Support/Google/Chrome/Default");
    home.makeFolder("Library/Application Support/Microsoft/Office");
    home.makeFolder(home.roots().library.string() + "/Application Support/Adobe/Common");
    home.makeFolder("Library/Application Support/Backups");
    home.makeFolder("Library/Application Support/Suite Data/com.example.editor");
    home.makeFolder("Library/Application Support/Tool/Chrome");
    home.makeFolder("Elsewhere/com.example.editor");
    // The link leads to a folder with the editor's data. Removing a link leaves its target alone,
    // so the editor must not claim it.
    home.makeSymlink("Library/Application Support/Linked", home.path("Elsewhere"));
    home.makeFolder("Library/Group Containers/ABCDE12345.Shared");
    // Same team, but the rest names another app's identifier, so the team alone is not enough to
    // claim it.
    home.makeFolder("Library/Group Containers/ABCDE12345.com.other.app");

    using C = UninstallCategory;
    struct Case {
        fs::path leftover;
        C category;
        std::vector<InstalledApp> among;
        std::optional<std::string> claimant;
    };
    // When several apps could claim a folder, the first in the list is returned, as with Word and
    // Excel. "Suite Data" is kept for the identifier of a folder inside it, while "Tool" is not
    // kept for Chrome just because it holds a folder called "Chrome".
    const Case cases[] = {
        {support("Google"), C::applicationSupport, {chromium, chrome}, "Google Chrome"},
        {home.path("Library/Caches/Google"), C::caches, {chrome}, "Google Chrome"},
        {support("Microsoft"), C::applicationSupport, {word, excel}, "Microsoft Word"},
        {home.roots().library / "Application Support/Adobe",
         C::applicationSupport,
         {photoshop},
         "Adobe Photoshop 2024"},
        {support("Backups"), C::applicationSupport, {backup}, "Backup Pro"},
        {support("Suite Data"), C::applicationSupport, {chrome, editor}, "Editor"},
        {support("Vendor Tools"), C::applicationSupport, {helper}, "Vendor Helper"},
        {home.path("Library/Group Containers/ABCDE12345.Shared"), C::groupContainers, {shared}, "Shared"},
        {home.path("Library/Group Containers/ABCDE12345.com.other.app"), C::groupContainers, {shared}, std::nullopt},
        {support("Tool"), C::applicationSupport, {chrome, word, editor}, std::nullopt},
        {support("Linked"), C::applicationSupport, {editor}, std::nullopt},
        {support("Google"), C::applicationSupport, {chromium}, std::nullopt},
    };
    for (const auto& test : cases) {
        const auto found = AppUninstallScanPolicy::claimant(test.leftover, test.category, "", test.among, {}, {});
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, test.claimant) << test.leftover;
    }
    // The same folder and app as in the first case, but with the app's id given as the one being
    // removed.
    EXPECT_EQ(AppUninstallScanPolicy::claimant(support("Google"), C::applicationSupport, chrome.id(), {chrome}, {}, {}),
              std::nullopt)
        << "the app being removed keeps nothing for itself";
}

// A folder named after a generic word ("Code") is no one's by its name; the
// app that was seen using it keeps it, whatever other app shares the word.
TEST_F(LeftoverScanTest, AFolderASurvivorWasSeenUsingIsKeptForItWhateverItsName) {
    const auto crafted = installed("Code", "com.crafted.code");
    const auto vscode = installed("Visual Studio Code", "com.microsoft.VSCode");
    const auto other = installed("Notes", "com.example.notes");
    const auto code = home.makeFolder("Library/Application Support/Code");
    home.makeFolder("Library/Application Support/Code Helper");
    LeftoverOwnerLedger ledger;
    // The identifier is recorded in other letter case, and the path lies one level below "Code".
    // The claim must still reach the app and cover the folder around what it used.
    ledger.record("COM.microsoft.vscode", "Visual Studio Code", {"~/Library/Application Support/Code/User"},
                  Clock::shared()->now());
    AppGroupClaims claims;
    // Gathered for the apps that stay; the one being removed is left out.
    claims.knownFoldersByAppID = AppGroupClaims::knownFolders({vscode, other}, ledger, home.home());

    using C = UninstallCategory;
    // Makes sure the folder would be offered for the removed app by name, so that the claim below
    // is what saves it.
    ASSERT_EQ(AppUninstallScanPolicy::matchReason("Code", C::applicationSupport, crafted, {}), MatchReason::appName);
    EXPECT_EQ(AppUninstallScanPolicy::claimant(code, C::applicationSupport, crafted.id(), {crafted, other, vscode},
                                               claims, {}),
              vscode);
    // Sharing the beginning of a name is not enough: "Code Helper" is neither the recorded folder
    // nor around it.
    EXPECT_EQ(AppUninstallScanPolicy::claimant(home.path("Library/Application Support/Code Helper"),
                                               C::applicationSupport, crafted.id(), {other, vscode}, claims, {}),
              std::nullopt);
    // The claims still hold the ledger's entry, but the app it belongs to is not in the list, and
    // a claim counts only for an app that stays.
    EXPECT_EQ(AppUninstallScanPolicy::claimant(code, C::applicationSupport, crafted.id(), {other}, claims, {}),
              std::nullopt)
        << "only the app seen using it keeps it";
}

TEST_F(LeftoverScanTest, TheFolderSummaryListsFoldersWithAppsAndEveryAddedFolder) {
    AppFolderPaths paths;
    const std::string builtIn = applications().string();
    const std::string mine = userApplications().string();
    const std::string stick = (volumes() / "Stick/Applications").string();
    const std::string empty = (volumes() / "Empty/Applications").string();
    const std::string added = home.path("Games").string();
    const std::string away = "/Volumes/Away/Apps";
    paths.roots = {builtIn, mine, stick, empty, added};
    paths.builtIn = {builtIn, mine};
    // The away folder is added but not among the roots, as when its drive is not connected. It is
    // named first here, yet the summary puts it last.
    paths.added = {away, added};
    paths.driveNames = {{stick, "USB Stick"}};

    const auto onlyBuiltIn = AppFolderSummary::make({builtIn + "/A.app"}, paths, home.home());
    // Only the first folder is kept, because the full summary also lists the added folders even
    // when they hold no app.
    EXPECT_FALSE(AppFolderSummary{{onlyBuiltIn.folders.front()}}.isWorthShowing());
    const auto summary = AppFolderSummary::make(
        {builtIn + "/A.app", stick + "/B.app", stick + "/C.app", stick + "/Sub/D.app", added + "/E.app"}, paths,
        home.home());
    using K = AppFolderSummary::Kind;
    // Counts include subfolders, so "Sub/D.app" makes three on the stick. The user's own folder
    // and the empty drive have no apps and are left out, while the away folder stays with 0 apps
    // and false as its last value. The stick's name comes from driveNames, an added folder's from
    // its last path component.
    EXPECT_EQ(summary.folders, (std::vector<AppFolderSummary::Folder>{{builtIn, builtIn, K::builtIn, 1, true},
                                                                      {stick, "USB Stick", K::drive, 3, true},
                                                                      {added, "Games", K::added, 1, true},
                                                                      {away, "Apps", K::added, 0, false}}));
    EXPECT_TRUE(summary.isWorthShowing());
    EXPECT_EQ(AppFolderListing::message(AppFolders::Refusal::tooBroad),
              "Choose the folder that holds your apps, not your home folder or a whole drive.");
}

}  // namespace
