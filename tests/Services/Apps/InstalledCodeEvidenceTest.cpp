/*
 * Gathers the identifiers, teams and app groups that installed code claims, from its property
 * lists and signatures, and counts how many signatures of user apps could be read. Evidence comes
 * from the apps passed in with their nested bundles, from running apps and from launch jobs.
 * Reading a signature keeps the text as signed; gathering evens out its case so that later
 * comparisons match. The failure count matters because app groups are judged only when nearly all
 * signatures were readable.
 */
#include "AppsFixture.h"
#include "Services/Apps/InstalledCodeEvidence.h"
#include "support/CodeSignatureFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class CodeEvidenceTest : public AppsTest {
protected:
    // Writes just an Info.plist, which is enough for a folder to be taken as nested code with an
    // identifier. There is no executable in it.
    fs::path nested(const fs::path& bundle, const std::string& relative, const std::string& identifier) const {
        const auto url = bundle / relative;
        home.writeFile((url / "Contents/Info.plist").string(),
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                           identifier + "</string></dict></plist>");
        return url;
    }
    // A launch job's property list; `program` goes under "Program" unless empty.
    void launchJob(const fs::path& file, const std::string& label, const std::string& program,
                   const std::string& extra = {}) const {
        // `extra` is raw property list text and must hold complete key and value pairs.
        std::string body = "<key>Label</key><string>" + label + "</string>" + extra;
        if (!program.empty()) body += "<key>Program</key><string>" + program + "</string>";
        home.writeFile(file.string(),
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>");
    }
    // Running apps and job folders are empty unless passed, so a test sees evidence from the
    // sources it names.
    InstalledCodeEvidence gather(const std::vector<fs::path>& apps,
                                 std::vector<InstalledCodeEvidence::RunningApp> running = {},
                                 std::vector<fs::path> jobRoots = {}) const {
        return InstalledCodeEvidence::gather(apps, {}, running, jobRoots);
    }
};

// Unsigned code gives an empty signature, while damaged or absent code gives none at all. The two
// must stay apart, as the first counts as read and the second as a failure.
TEST_F(CodeEvidenceTest, SignaturesReadAsSignedUnsignedOrUnreadable) {
    const auto signedApp = app(applications(), "Signed");
    const auto unsignedApp = app(applications(), "Unsigned");
    const auto damaged = app(applications(), "Damaged");
    fixtures::sign(signedApp, "com.example.Signed", "ABCDE12345", {"group.One"});
    fixtures::damageSignature(damaged);

    EXPECT_EQ(CodeSignature::read(signedApp), (CodeSignature{"com.example.Signed", "ABCDE12345", {"group.One"}}));
    EXPECT_EQ(CodeSignature::read(unsignedApp), CodeSignature{}) << "unsigned code is read, without identity";
    EXPECT_EQ(CodeSignature::read(damaged), std::nullopt);
    EXPECT_EQ(CodeSignature::read(applications() / "Missing.app"), std::nullopt);
}

TEST_F(CodeEvidenceTest, EntitlementGroupsComeFromBothKeysInOrderAsWritten) {
    // The result starts with the `com.apple.security.application-groups` value, although it is
    // second here. A single string counts as a list of one, and "group.a" appears twice because
    // repeats aren't removed at this stage.
    const nlohmann::json entitlements{
        {"com.apple.private.security.restricted-application-groups", {"Group.B", "group.a"}},
        {"com.apple.security.application-groups", "group.a"},
        {"other", {"group.c"}}};
    EXPECT_EQ(CodeSignature::appGroupsFromEntitlements(entitlements),
              (std::vector<std::string>{"group.a", "Group.B", "group.a"}));
    // A value that is neither text nor a list gives no groups and no error.
    EXPECT_TRUE(CodeSignature::appGroupsFromEntitlements({{"com.apple.security.application-groups", 4}}).empty());
}

TEST_F(CodeEvidenceTest, AppGroupsAreJudgedOnlyWithFewFailures) {
    const struct {
        int read, failed;
        bool judges;
    } cases[] = {{0, 0, false}, {9, 1, true}, {8, 1, false}, {1, 0, true}};
    for (const auto& c : cases) {
        InstalledCodeEvidence evidence;
        evidence.userAppSignaturesRead = c.read;
        evidence.userAppSignatureFailures = c.failed;
        EXPECT_EQ(evidence.canJudgeAppGroups(), c.judges) << c.read << " read, " << c.failed << " failed";
    }
}

TEST_F(CodeEvidenceTest, UserAppsCountOnceAndAnUnreadableNestedSignatureIsAFailure) {
    const auto plain = app(applications(), "Plain", "com.example.Plain");
    const auto host = app(applications(), "Host", "com.example.host");
    // The team is signed in lower case and the group in mixed case, to show below that teams are
    // raised to capitals and groups lowered.
    fixtures::sign(host, "com.example.host", "abcde12345", {"Group.Shared"});
    const auto extension = nested(host, "Contents/PlugIns/Widget.appex", "com.example.Host.Widget");
    fixtures::damageSignature(extension);

    // Plain counts once despite being passed twice, and Host makes two. The one failure is the
    // damaged extension inside Host.
    const auto evidence = gather({plain, host, plain});
    EXPECT_EQ(evidence.userAppSignaturesRead, 2) << "the unsigned app and its repeat count as read";
    EXPECT_EQ(evidence.userAppSignatureFailures, 1);
    // The widget's identifier is still known, since it comes from its Info.plist and doesn't
    // depend on the damaged signature.
    EXPECT_EQ(evidence.bundleIDs,
              (std::set<std::string>{"com.example.plain", "com.example.host", "com.example.host.widget"}));
    EXPECT_EQ(evidence.teamIDs, std::set<std::string>{"ABCDE12345"});
    EXPECT_EQ(evidence.appGroups, std::set<std::string>{"group.shared"});
}

TEST_F(CodeEvidenceTest, RunningAppsAndLaunchJobsAddTheirCode) {
    // This app is never passed to the gathering. The launch job's program path lies inside it,
    // which leads to the whole bundle and on to its nested helper.
    const auto agentApp = app(home.home() / "Tools", "Agent", "com.example.agent");
    const auto helper = nested(agentApp, "Contents/Library/LoginItems/Helper.app", "com.example.agent.helper");
    // A plain executable outside any bundle has no Info.plist, so its identifier, team and group
    // come from its own signature.
    const auto tool = home.writeFile("bin/tool", "#!/bin/sh\n");
    fixtures::sign(tool, "com.example.tool", "TOOLS12345", {"group.tool"});
    const auto running = app(home.home() / "Other", "Runner", "com.example.runner");
    const auto agents = home.home() / "Library/LaunchAgents";
    launchJob(agents / "agent.plist", "com.example.agent.job", (agentApp / "Contents/MacOS/Agent").string(),
              "<key>AssociatedBundleIdentifiers</key><string>com.example.Associated</string>");
    launchJob(agents / "tool.plist", "com.example.tool.job", tool.string());
    // A relative program path can't be located, but the job's label still counts as an identifier.
    launchJob(agents / "relative.plist", "com.example.relative", "bin/tool");
    launchJob(agents / "upper.PLIST", "com.example.upper", "");

    // A running app without a path adds its identifier alone; one with a path can add its bundle's
    // code as well.
    const auto evidence = gather({},
                                 {{"com.apple.finder", fs::path("/System/Library/CoreServices/Finder.app")},
                                  {"com.example.nourl", std::nullopt},
                                  {"com.example.runner", running}},
                                 {agents});
    for (const auto* identifier : {"com.apple.finder", "com.example.nourl", "com.example.runner", "com.example.agent",
                                   "com.example.agent.helper", "com.example.agent.job", "com.example.associated",
                                   "com.example.tool.job", "com.example.tool", "com.example.relative"})
        EXPECT_TRUE(evidence.bundleIDs.contains(identifier)) << identifier;
    EXPECT_FALSE(evidence.bundleIDs.contains("com.example.upper")) << "only \".plist\" files are launch jobs";
    EXPECT_EQ(evidence.teamIDs, std::set<std::string>{"TOOLS12345"});
    EXPECT_EQ(evidence.appGroups, std::set<std::string>{"group.tool"});
    // The counts cover just the apps passed as user apps, and none were. Code from running apps
    // and jobs can't sway the judgement of app groups.
    EXPECT_EQ(evidence.userAppSignaturesRead + evidence.userAppSignatureFailures, 0);
    // The helper lies in a bundle inside another, and the outer one is returned. The path needs no
    // file at its end, as no such executable was written.
    EXPECT_EQ(InstalledCodeEvidence::outermostCodeBundle(helper / "Contents/MacOS/Helper"), agentApp);
}

TEST_F(CodeEvidenceTest, TheNestedWalkSkipsResourcesLinksAndHiddenEntriesWithinItsBudget) {
    const auto bundle = app(applications(), "Walked");
    // The first and last folders hold code to be found, with the ending matched in any case. The
    // "Trap" bundles sit in places the walk skips: resources, headers and a hidden folder.
    for (const auto* folder : {"Contents/PlugIns/Upper.APPEX/Contents/XPCServices/Inner.xpc",
                               "Contents/Resources/en.lproj/Trap.appex", "Contents/Headers/Trap.appex",
                               "Contents/.hidden/Trap.appex", "Contents/Frameworks/Kit.framework/Versions/Tool.app"})
        fs::create_directories(bundle / folder);
    // The link leads back to the folder that holds this very bundle. Following it would leave the
    // bundle and could go round in circles.
    fs::create_symlink(applications(), bundle / "Contents/Link.appex");

    const auto found = InstalledCodeEvidence::nestedCodeBundleURLs(bundle);
    // Compared as sets, so the order found doesn't matter. Inner.xpc shows that the walk goes on
    // inside a bundle it has found, and Kit.framework is walked through without being listed.
    EXPECT_EQ(std::set<fs::path>(found.begin(), found.end()),
              (std::set<fs::path>{bundle / "Contents/PlugIns/Upper.APPEX",
                                  bundle / "Contents/PlugIns/Upper.APPEX/Contents/XPCServices/Inner.xpc",
                                  bundle / "Contents/Frameworks/Kit.framework/Versions/Tool.app"}));
    // Given a list of bundles, the call returns one list for each, hence `front()`. The budget
    // ends before anything below Contents is reached.
    EXPECT_TRUE(InstalledCodeEvidence::nestedCodeBundleURLs({bundle}, 2).front().empty())
        << "a budget of two takes one entry, the bundle's Contents";
    EXPECT_TRUE(InstalledCodeEvidence::nestedCodeBundleURLs(applications() / "Missing.app").empty());
}

}  // namespace
