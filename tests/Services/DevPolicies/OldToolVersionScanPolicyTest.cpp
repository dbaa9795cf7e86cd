/*
 * Checks which leftovers of developer tools are old enough to offer for deletion. A path is first
 * sorted into a family by its shape alone, and isOffered then looks at the disk: file type,
 * modification times, links and the version in use. The fixture builds these in a temporary home
 * and sets times relative to the fixed policyNow, so results do not depend on the real clock. The
 * definitions and refusesDeletion calls check the same decisions for a whole scan and for a single
 * path before deletion.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PolicyTestSupport.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace OldToolPolicy = OldToolVersionScanPolicy;
using fixtures::hoursBefore;
using fixtures::policyNow;

namespace {

constexpr const char* agentCLI =
    "Library/Application Support/Cursor/User/globalStorage/anysphere.cursor-agent-worker/agent-cli";

// A fixed context with nothing in it and a callback that answers false. Android paths are tested
// here by shape only; no test asks whether one is offered.
OldToolPolicy::AndroidContext quietAndroid() {
    return {{}, {}, [] { return false; }};
}

class OldToolVersions : public ::testing::Test {
protected:
    // A path of no known kind also gives false, so an expectation of false holds for a mistyped
    // path too. Pair it with a case that is offered.
    bool offered(std::string_view relative) const {
        const std::string path = home.path(relative).string();
        const auto kind = OldToolPolicy::kind(path, home.homePath());
        return kind && OldToolPolicy::isOffered(path, *kind, home.homePath(), policyNow, quietAndroid());
    }
    // Call this after writing the file, because a write stamps the machine's own time, which has
    // no relation to policyNow.
    void age(std::string_view relative, int hours) const { home.setModificationTime(relative, hoursBefore(hours)); }

    // Claude Code with `inUse` linked as the command, and its downloads.
    void installClaude(const std::string& inUse, const std::vector<std::string>& downloads) const {
        home.makeFolder(".local/share/claude/versions/" + inUse);
        home.makeFolder(".local/bin");
        // The relative target resolves from .local/bin to .local/share/claude/versions, and its
        // last part is the version in use.
        home.makeSymlink(".local/bin/claude", "../share/claude/versions/" + inUse);
        for (const auto& name : downloads) {
            home.writeFile(".claude/downloads/" + name, "x");
            // 25 hours puts the file just past the one-day wait, so age is not what decides about
            // these downloads.
            age(".claude/downloads/" + name, 25);
        }
    }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(OldToolVersions, KindsFollowTheFamiliesPathShapes) {
    // Valid shapes stand beside near misses. A ".tmp-" name needs something after the dash; a
    // download needs a version without empty parts and a platform suffix without blanks; a system
    // image lies exactly three levels below system-images with no hidden level; a profile needs
    // digits after "v", and seven of them are too many.
    const struct {
        std::string relative;
        std::optional<OldToolPolicy::Kind> kind;
    } cases[] = {
        {".local/share/cursor-agent/versions/.tmp-x", OldToolPolicy::Kind::cursorInstallLeftover},
        {".local/share/cursor-agent/versions/.tmp-", std::nullopt},
        {".local/share/cursor-agent/versions/.tmp-x/y", std::nullopt},
        {std::string(agentCLI) + "/cursor-agent-1.tar.gz", OldToolPolicy::Kind::cursorInstallLeftover},
        {std::string(agentCLI) + "/cursor-agent-.tar.gz", std::nullopt},
        {".claude/downloads/claude-2.1.3-darwin-arm64", OldToolPolicy::Kind::claudeDownload},
        {".claude/downloads/claude-2.0.9-", std::nullopt},
        {".claude/downloads/claude-2.0.9-dar win", std::nullopt},
        {".claude/downloads/claude-2..9-darwin", std::nullopt},
        {"Library/Android/sdk/ndk/25.2.9519653", OldToolPolicy::Kind::androidNDK},
        {"Library/Android/sdk/ndk/latest", std::nullopt},
        {"Library/Android/sdk/system-images/android-34/google_apis/arm64-v8a", OldToolPolicy::Kind::androidSystemImage},
        {"Library/Android/sdk/system-images/android-34/google_apis", std::nullopt},
        {"Library/Android/sdk/system-images/android-34/google_apis/arm64-v8a/x", std::nullopt},
        {"Library/Android/sdk/system-images/android-34/.hidden/arm64-v8a", std::nullopt},
        {"Library/Application Support/Figma/DesktopProfile/v12", OldToolPolicy::Kind::figmaProfile},
        {"Library/Application Support/Figma/DesktopProfile/v1234567", std::nullopt},
        {"Library/Application Support/Figma/DesktopProfile/v", std::nullopt},
        // Names that only begin like a family's folder.
        {".claude/downloadsX/claude-2.1.3-darwin-arm64", std::nullopt},
        {"Library/Android/sdk2/ndk/25.2.9519653", std::nullopt},
        {"Library/Android/sdk-old/system-images/android-34/google_apis/arm64-v8a", std::nullopt},
        {"x/.claude/downloads/claude-2.1.3-darwin-arm64", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OldToolPolicy::kind(home.path(c.relative).string(), home.homePath()), c.kind) << c.relative;
    // A folder beside the home whose name begins with the home's.
    EXPECT_EQ(OldToolPolicy::kind(home.homePath() + "x/.claude/downloads/claude-2.1.3-darwin-arm64", home.homePath()),
              std::nullopt);
    // The same string built without the extra "x" is recognised, which shows that the refusal
    // above comes from the home boundary and not from the way the path is joined.
    EXPECT_EQ(OldToolPolicy::kind(home.homePath() + "/.claude/downloads/claude-2.1.3-darwin-arm64", home.homePath()),
              OldToolPolicy::Kind::claudeDownload);
    // The version is what remains without the leading name and the platform suffix.
    EXPECT_EQ(OldToolPolicy::claudeDownloadVersion("claude-2.1.3-darwin-arm64"), "2.1.3");
    EXPECT_EQ(OldToolPolicy::figmaProfileNumber("v12"), 12);
}

TEST_F(OldToolVersions, ACursorLeftoverWaitsUntilEveryDirectChildIsADayOld) {
    const std::string leftover = ".local/share/cursor-agent/versions/.tmp-x";
    home.writeFile(leftover + "/file", "x");
    // The folder itself is 25 hours old, but the child written an hour ago holds it back: the
    // youngest of them decides.
    age(leftover + "/file", 1);
    age(leftover, 25);
    EXPECT_FALSE(offered(leftover));
    age(leftover + "/file", 30);
    age(leftover, 25);
    EXPECT_TRUE(offered(leftover));

    // A download-shaped name must be a file, a ".tmp-" one a folder.
    home.makeFolder(std::string(agentCLI) + "/cursor-agent-1.tar.gz");
    // At 48 hours age cannot be the reason for the refusal, and kind accepts the name, so it is
    // the folder in place of a file that counts.
    age(std::string(agentCLI) + "/cursor-agent-1.tar.gz", 48);
    EXPECT_FALSE(offered(std::string(agentCLI) + "/cursor-agent-1.tar.gz"));
}

TEST_F(OldToolVersions, OnlyClaudeDownloadsOlderThanTheVersionInUseAreOffered) {
    // Versions compare number by number: 2.0.9 is below 2.0.10 because 9 is less than 10, though
    // as text it would sort above. The version in use itself is kept, and so is the newer 2.1.0.
    installClaude("2.0.10", {"claude-2.0.9-darwin-arm64", "claude-2.0.10-darwin-arm64", "claude-2.1.0-darwin-arm64"});
    EXPECT_TRUE(offered(".claude/downloads/claude-2.0.9-darwin-arm64"));
    EXPECT_FALSE(offered(".claude/downloads/claude-2.0.10-darwin-arm64"));
    EXPECT_FALSE(offered(".claude/downloads/claude-2.1.0-darwin-arm64"));

    // A fresh download is left alone for a day.
    home.writeFile(".claude/downloads/claude-1.0.0-darwin-arm64", "x");
    // Version 1.0.0 is far below the one in use, so only its age of two hours keeps it back.
    age(".claude/downloads/claude-1.0.0-darwin-arm64", 2);
    EXPECT_FALSE(offered(".claude/downloads/claude-1.0.0-darwin-arm64"));

    // While the command is a plain file the version in use is unknown.
    fs::remove(home.path(".local/bin/claude"));
    home.writeFile(".local/bin/claude", "#!/bin/sh");
    // This download was offered above; without a version to compare with, it is kept.
    EXPECT_FALSE(offered(".claude/downloads/claude-2.0.9-darwin-arm64"));
}

TEST_F(OldToolVersions, AFigmaProfileIsOldBelowTheNewerOfTheHighestAndTheLastWritten) {
    const std::string root = "Library/Application Support/Figma/DesktopProfile/";
    home.writeFile(root + "v3/data", "x");
    home.writeFile(root + "v4/data", "x");
    home.writeFile(root + "v4/FigmaProfileMigrated", "");
    // Ages the files inside the profiles, not the profile folders. The marker in v4 moves together
    // with its data, so each profile has one last write time.
    const auto written = [&](int hours3, int hours4) {
        for (const char* name : {"v3/data"}) age(root + name, hours3);
        for (const char* name : {"v4/data", "v4/FigmaProfileMigrated"}) age(root + name, hours4);
    };
    // Profile 3 was written one hour ago and profile 4 five hours ago, so 3 is the current one
    // despite its lower number.
    written(1, 5);
    EXPECT_FALSE(offered(root + "v3")) << "profile 3 was written last";
    written(5, 1);
    EXPECT_TRUE(offered(root + "v3"));
    // At two hours old v3 is still offered, so the one-day wait for downloads does not apply to
    // profiles.
    written(2, 2);
    EXPECT_TRUE(offered(root + "v3")) << "equal times: the higher number is the newest";
    EXPECT_FALSE(offered(root + "v4"));
    // With the marker gone from v4, v3 is kept although its own files have not changed.
    fs::remove(home.path(root + "v4/FigmaProfileMigrated"));
    EXPECT_FALSE(offered(root + "v3"));
}

TEST_F(OldToolVersions, DefinitionsComeSortedNumericallyAndSkipLinkedPaths) {
    // Passed with 1.10.0 first, which is also the text order, so the expected result with 1.9.0
    // first can only come from comparing numbers.
    installClaude("2.0.10", {"claude-1.10.0-darwin-arm64", "claude-1.9.0-darwin-arm64"});
    const auto definitions =
        OldToolPolicy::definitions(home.home(), policyNow, quietAndroid(), fixtures::openPrivacyRules());
    // Stops the test here if the list is empty, since the next lines read its first element.
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions[0].label, "Old Claude Code Downloads");
    EXPECT_EQ(definitions[0].paths, (std::vector<fs::path>{home.path(".claude/downloads/claude-1.9.0-darwin-arm64"),
                                                           home.path(".claude/downloads/claude-1.10.0-darwin-arm64")}));

    // A family root the privacy rules keep from a limited scan offers nothing.
    EXPECT_TRUE(
        OldToolPolicy::definitions(home.home(), policyNow, quietAndroid(), fixtures::closedPrivacyRules()).empty());

    // The same download reached through a link below home is never offered.
    home.makeSymlink("linked", home.path(".claude"));
    const std::string linked = home.path("linked/downloads/claude-1.9.0-darwin-arm64").string();
    // The kind is passed by hand because the linked path lacks the family's shape, so isOffered
    // itself has to notice the link.
    EXPECT_FALSE(OldToolPolicy::isOffered(linked, OldToolPolicy::Kind::claudeDownload, home.homePath(), policyNow,
                                          quietAndroid()));
}

TEST_F(OldToolVersions, TheDeletionRecheckRefusesWhatIsNoLongerOffered) {
    installClaude("2.0.10", {"claude-2.0.9-darwin-arm64"});
    const auto download = home.path(".claude/downloads/claude-2.0.9-darwin-arm64");
    EXPECT_FALSE(OldToolPolicy::refusesDeletion(download, home.homePath(), policyNow, quietAndroid(), {}));
    // The file dates from 25 hours before policyNow. With the clock set back 24 hours it is only
    // one hour old, and deletion is refused.
    EXPECT_TRUE(OldToolPolicy::refusesDeletion(download, home.homePath(), hoursBefore(24), quietAndroid(), {}));
    // A path outside the families is not refused. False means only that this policy has no
    // objection.
    EXPECT_FALSE(
        OldToolPolicy::refusesDeletion(home.path("Documents/x"), home.homePath(), policyNow, quietAndroid(), {}));
}
