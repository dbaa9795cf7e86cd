/*
 * Checks which paths are finally offered for cleanup, a stricter question than the policy's
 * evaluate(), which can allow a path that is still withheld. Tests build a temporary home, change
 * live state such as running processes, index sizes or file dates, and ask about the same path
 * again. Others cover remembered answers, a change of home and the filtering of whole findings.
 * The last test compares the quick refusal check, which asks rules only in their places, with one
 * that asks every rule.
 */
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

#include "ScopedRunningApps.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"
#include "support/FixedRunningApps.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;
using namespace std::chrono_literals;

namespace {

class Offered : public ::testing::Test {
protected:
    fixtures::TempHome home;
    // Stands in for the list of running processes during a test; set() replaces it midway.
    fixtures::ScopedRunningApps apps;

    bool offered(const std::string& relative) const { return isOfferedForCleanup(home.path(relative)); }
};

// Everything but the path is constant, so two locations compare equal exactly when their paths do.
CacheLocation location(const std::filesystem::path& path) {
    return CacheLocation{path, 10, Date{}, "x"};
}

const SafetyInfo verdict{SafetyLevel::safe, "Example", "", "", std::nullopt};

}  // namespace

TEST_F(Offered, SpotifyCacheRefusedOnceTheOfflineIndexHoldsDownloads) {
    const std::string cache = "Library/Caches/com.spotify.client/Data/x";
    const std::string index = "Library/Application Support/Spotify/PersistentCache/Storage/offline.bnk";
    home.makeFolder(cache);
    EXPECT_TRUE(offered(cache)) << "no index";
    home.writeFileOfSize(index, 1024);
    EXPECT_TRUE(offered(cache)) << "index of 1024 bytes";
    // One byte more turns the answer: 1024 bytes still count as an index without downloads, 1025
    // do not.
    home.writeFileOfSize(index, 1025);
    EXPECT_FALSE(offered(cache));
    EXPECT_TRUE(offered("Library/Caches/com.example")) << "other caches are not affected";
}

TEST_F(Offered, SpotifyOfflineTrackFilesAnywhereBelowStorage) {
    const std::string storage = "Library/Application Support/Spotify/PersistentCache/Storage/";
    EXPECT_FALSE(spotifyHasOfflineTrackFiles(home.homePath()));
    home.writeFile(storage + "ab/track.bin");
    EXPECT_FALSE(spotifyHasOfflineTrackFiles(home.homePath()));
    // The search goes down more than one level, and the .file ending is what counts: track.bin
    // above changes nothing.
    home.writeFile(storage + "ab/cd/track.file");
    EXPECT_TRUE(spotifyHasOfflineTrackFiles(home.homePath()));
}

TEST_F(Offered, MailDownloadsRefusedWhileMailRuns) {
    const std::string download = "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x.pdf";
    home.writeFile(download);
    EXPECT_TRUE(offered(download));
    // The executable path is built below the temporary system root, so the process is Mail as seen
    // from this home and not from the real machine.
    apps.set(FixedRunningApps({FixedRunningApps::process(
        5, (home.roots().system / "Applications/Mail.app/Contents/MacOS/Mail").string(), "com.apple.mail")}));
    EXPECT_FALSE(offered(download));
}

TEST_F(Offered, AdministratorRootsAndUnnamedPathsAreNeverOffered) {
    EXPECT_FALSE(isOfferedForCleanup("/Library/Caches/com.example"));
    EXPECT_FALSE(isOfferedForCleanup("/var/log/system.log"));
    EXPECT_FALSE(isOfferedForCleanup("/opt/homebrew/x"));
    EXPECT_FALSE(offered("notes.txt"));
    // Lies in the caches folder like paths that are offered, so being there is not enough.
    EXPECT_FALSE(offered("Library/Caches/CloudKit"));
}

TEST_F(Offered, BrowserAutomationBuildsAreKeptUntilTheirUseCanBeRead) {
    home.makeFolder("Library/Caches/ms-playwright/chromium-1100");
    // The policy allows the path by its place, while the offer is refused because its use is
    // unknown. Both are asserted to keep the two answers apart.
    EXPECT_EQ(evaluate(home.path("Library/Caches/ms-playwright/chromium-1100")), DeletionSafetyDecision::allowed);
    EXPECT_FALSE(offered("Library/Caches/ms-playwright/chromium-1100"));
}

TEST_F(Offered, RunningGradleDaemonKeepsItsFolder) {
    home.writeFile(".gradle/daemon/8.5/daemon-4242.out.log");
    apps.set(FixedRunningApps({FixedRunningApps::process(4242, "/usr/lib/jvm/bin/java")}));
    EXPECT_FALSE(offered(".gradle/daemon/8.5"));
    // The process number is still in use, but by another program, so the folder is released. The
    // changed answer also shows that the earlier refusal was not remembered.
    apps.set(FixedRunningApps({FixedRunningApps::process(4242, "/usr/bin/vim")}));
    EXPECT_TRUE(offered(".gradle/daemon/8.5"));
}

TEST_F(Offered, InstallDataEntriesOnlyOnceTheWholeFolderIsLeftOver) {
    const auto root = home.base() / "System/Volumes/Data/macOS Install Data";
    const auto versionFile = home.base() / "System/Library/CoreServices/SystemVersion.plist";
    // Written now, so the payload is newer than a version file dated yesterday and older than one
    // dated tomorrow.
    home.writeFile((root / "Stage/payload").string());
    // The content stays the same throughout, so the two answers below differ through this file's
    // modification time alone.
    home.writeFile(versionFile.string(), "not a property list");

    home.setModificationTime(versionFile.string(), std::chrono::system_clock::now() - 24h);
    EXPECT_EQ(evaluate(root / "Stage"), DeletionSafetyDecision::allowed);
    EXPECT_FALSE(isOfferedForCleanup(root / "Stage")) << "written after the installation";

    home.setModificationTime(versionFile.string(), std::chrono::system_clock::now() + 24h);
    EXPECT_TRUE(isOfferedForCleanup(root / "Stage"));
    // A hidden entry is refused even under the date that releases Stage.
    EXPECT_FALSE(isOfferedForCleanup(root / ".hidden"));
}

TEST_F(Offered, LocationAnswersAreRememberedRefusalsAreNot) {
    home.makeFolder("proj/node_modules");
    home.writeFile("proj/package.json", "{}");
    // This call is more than a check: it puts the positive location answer into memory, which the
    // last line of the test relies on.
    EXPECT_TRUE(offered("proj/node_modules"));
    // The parent now leads into a system folder; the remembered location
    // answer stands for the life of the process, as designed.
    std::filesystem::remove_all(home.path("proj"));
    home.makeSymlink("proj", "/usr/share");
    // evaluate() looks at the disk afresh and sees where the link leads, so the two functions
    // disagree here.
    EXPECT_EQ(evaluate(home.path("proj/node_modules")), DeletionSafetyDecision::notWhitelisted);
    EXPECT_TRUE(offered("proj/node_modules"));
}

TEST_F(Offered, AnswersFollowTheCurrentHome) {
    // Taken as text before the second home exists, so both questions concern the very same path.
    const std::string path = home.path("Library/Caches/x").string();
    EXPECT_TRUE(isOfferedForCleanup(path));
    // Constructing it makes it the current home. The positive answer just remembered for the path
    // must not carry over.
    fixtures::TempHome other;  // another home: the first one's caches are now outside it
    EXPECT_FALSE(isOfferedForCleanup(path));
}

TEST_F(Offered, FilterKeepsOfferedLocationsOfEachFinding) {
    const auto ok1 = location(home.path("Library/Caches/a"));
    const auto ok2 = location(home.path("Library/Caches/b"));
    const auto refused = location(home.path("Library/Caches/CloudKit"));

    // The refused location sits in the middle, so the filter has to close the gap and keep the
    // order of the other two.
    const CacheItem keyed("k", std::vector{ok1, refused, ok2}, "K", true, verdict);
    const CacheItem allOffered("all", std::vector{ok1, ok2}, "All", false, verdict);
    // Its single location is refused, so the whole finding disappears instead of staying as an
    // empty one.
    const CacheItem noneOffered(std::nullopt, refused, "None", false, verdict);
    const CacheItem pathOnly(std::nullopt, ok2, "Path", false, verdict);

    const auto filtered = filterCacheItems({keyed, noneOffered, allOffered, pathOnly});
    ASSERT_EQ(filtered.size(), 3u);
    EXPECT_EQ(filtered[0].locations(), (std::vector{ok1, ok2}));
    // The identity comes from the key, so it survives the loss of a location, as does the
    // selection below.
    EXPECT_EQ(filtered[0].id(), "def:k");
    EXPECT_TRUE(filtered[0].isSelected);
    EXPECT_EQ(filtered[1], allOffered);
    EXPECT_EQ(filtered[2], pathOnly);
}

// The refusal rules are asked only for paths in their places; every path
// must still get the answer all rules together give. The table holds paths
// each rule refuses, the same in another letter case, with a trailing slash,
// through links, and just beside each place.
TEST_F(Offered, RefusalsAskedOnlyInTheirPlacesAgreeWithEveryRuleAsked) {
    const auto applications = home.roots().applications;
    const auto framework = applications / "Google Chrome.app/Contents/Frameworks/Google Chrome Framework.framework";
    std::filesystem::create_directories(framework / "Versions/120.0.1");
    std::filesystem::create_directories(framework / "Versions/119.0.1");
    // Makes 120.0.1 the current version and 119.0.1 a stale one, so both kinds are in the table.
    std::filesystem::create_symlink("120.0.1", framework / "Versions/Current");
    home.makeFolder("Library/Caches/ms-playwright/chromium-1100");
    // Nothing is created at elsewhere, so this link dangles.
    home.makeSymlink("Library/Caches/ms-playwright/chromium-1200", home.path("elsewhere"));
    // A second way into the same folder, whose spelling does not show the place it leads to.
    home.makeSymlink("pw", home.path("Library/Caches/ms-playwright"));
    home.makeFolder("Library/Application Support/Code/User/workspaceStorage/abc");
    home.makeFolder(".local/share/claude/versions/1.0.0");
    home.writeFile(".gradle/daemon/8.5/daemon-4242.out.log");
    home.makeFolder("Library/Caches/com.spotify.client/Data");
    // Above the 1024-byte limit, so the Spotify rule has something to refuse.
    home.writeFileOfSize("Library/Application Support/Spotify/PersistentCache/Storage/offline.bnk", 2048);
    home.writeFile("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x.pdf");
    apps.set(FixedRunningApps(
        {FixedRunningApps::process(5, (home.roots().system / "Applications/Mail.app/Contents/MacOS/Mail").string(),
                                   "com.apple.mail"),
         FixedRunningApps::process(4242, "/usr/lib/jvm/bin/java")}));
    const auto installData = home.base() / "System/Volumes/Data/macOS Install Data";
    const auto versionFile = home.base() / "System/Library/CoreServices/SystemVersion.plist";
    home.writeFile((installData / "Stage/payload").string());
    home.writeFile(versionFile.string(), "not a property list");
    // Older than the payload, which keeps the install data from counting as left over.
    home.setModificationTime(versionFile.string(), std::chrono::system_clock::now() - 24h);

    // Many entries come in pairs around a boundary: ms-playwright against ms-playwrightx, versions
    // against versionsx, Mail Downloads against Mail Downloads2. A place matched as a bare text
    // prefix, without regard to the end of the folder name, would take in the neighbours as well.
    const std::vector<std::string> relative{
        "Library/Caches/ms-playwright/chromium-1100",
        "Library/Caches/ms-playwright/chromium-1100/",
        "Library/Caches/MS-Playwright/chromium-1100",
        "Library/Caches/ms-playwright",
        "Library/Caches/ms-playwright/chromium-1200",
        "Library/Caches/ms-playwright/chromium-1100/sub",
        "Library/Caches/ms-playwrightx/chromium-1100",
        "Library/Caches/ms-playwright/./chromium-1100",
        "Library/Caches/x/../ms-playwright/chromium-1100",
        "pw/chromium-1100",
        ".cache/ms-playwright/firefox-1",
        ".cache/MS-PLAYWRIGHT",
        "Library/Application Support/Code/User/workspaceStorage/abc",
        "Library/Application Support/Code/User/workspaceStorage/abc/",
        "Library/Application Support/code/User/workspaceStorage/abc",
        "Library/Application Support/Cursor/User/workspaceStorage/def",
        "Library/Application Support/Code/User/workspaceStorage",
        "Library/Application Support/Code/User/workspaceStorage2/abc",
        ".local/share/claude/versions/1.0.0",
        ".local/share/claude/versions/1.0.0/bin",
        ".local/share/claude/versions",
        ".local/share/claude/versionsx/1.0.0",
        ".local/share/cursor-agent/versions/.tmp-1",
        ".grok/downloads/grok-1.2.3",
        ".claude/downloads/claude-1.0.0",
        "Library/Android/sdk/ndk/25.1.1",
        "Library/Android/sdk/system-images/android-34/google_apis/arm64-v8a",
        "Library/Application Support/Figma/DesktopProfile/v3",
        ".gradle/daemon/8.5",
        ".gradle/daemon/8.5/",
        ".gradle/.tmp",
        ".gradle/daemonx/8.5",
        ".GRADLE/daemon/8.5",
        "Library/Caches/com.spotify.client",
        "Library/Caches/com.spotify.client/Data",
        "Library/Caches/com.spotify.clientx",
        "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x.pdf",
        "Library/Containers/com.apple.mail/Data/Library/Mail Downloads2/x.pdf",
        "Library/Caches/com.example",
        "proj/node_modules",
    };
    std::vector<std::filesystem::path> paths;
    // Joined as plain text, so trailing slashes and the . and .. parts reach the check as written.
    for (const auto& path : relative) paths.push_back(home.homePath() + "/" + path);
    paths.push_back(framework / "Versions/120.0.1");
    paths.push_back(framework / "Versions/119.0.1");
    paths.push_back(framework / "Versions/120.0.1/");
    paths.push_back(installData / "Stage");
    paths.push_back(installData.string() + "x/Stage");
    // The root has no parent folder or name to look at, an edge case for code that takes paths
    // apart.
    paths.push_back("/");
    // The whole path in capitals: the letter-case-blind rule still sees its place.
    std::string shouted = home.path("Library/Caches/ms-playwright/chromium-1100").string();
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::ranges::transform(shouted, shouted.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    paths.emplace_back(shouted);

    const auto compare = [&](const char* when) {
        std::size_t refused = 0;
        for (const auto& path : paths) {
            // The slower check is the reference. The count below is also taken from it, so a
            // mistake in the quick check shows up as a mismatch and not as a lower count.
            const bool everyRule = refusedByLiveStateAskingEveryRule(path);
            EXPECT_EQ(refusedByLiveState(path), everyRule) << when << ": " << path;
            refused += everyRule ? 1 : 0;
        }
        return refused;
    };
    // Enough of the table is refused that a place left out is seen.
    EXPECT_GE(compare("first home"), 25u);
    // The places follow the home: under another home the first one's paths
    // lie nowhere the rules look.
    fixtures::TempHome other;
    // The count is ignored, as only the agreement of the two checks matters under this home.
    compare("another home");
    // Agreement alone would also hold if both checks went on looking in the first home, so one
    // answer is pinned down directly.
    EXPECT_FALSE(refusedByLiveState(home.path("Library/Caches/ms-playwright/chromium-1100")));
}
