/*
 * Checks how stopping and starting a launch agent turn launchctl's exit status and error output
 * into a result. Most tests put a fake launchctl script in place of the real tool and read back
 * the arguments it was called with; two cases pass in a runner to produce failures that a script
 * can't easily show.
 */
#include <gtest/gtest.h>

#include "Services/OpenFiles/LaunchAgentStopper.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using LaunchAgentStopper::Outcome;

// Exits 113 and 3 both count as not loaded. For other errors the text is what the tool wrote,
// without the blanks around it, or a fixed sentence if it wrote nothing, as the two cases with
// exit 5 show.
TEST(LaunchAgentStopper, StopMapsLaunchctlExitToOutcome) {
    const struct {
        const char* script;
        Outcome expected;
    } cases[] = {
        {"exit 0", Outcome::stopped()},
        {"exit 113", Outcome::notLoaded()},
        {"exit 3", Outcome::notLoaded()},
        {"printf '  Boot-out failed: 5: Input/output error\\n' >&2; exit 5",
         Outcome::failed("Boot-out failed: 5: Input/output error")},
        {"exit 5", Outcome::failed("launchctl stopped with an error.")},
    };
    for (const auto& c : cases) {
        // A new fake for each case, so its list of invocations holds this one call.
        fixtures::FakeTool launchctl("launchctl", c.script);
        EXPECT_EQ(LaunchAgentStopper::stop("com.example.agent", 501), c.expected) << c.script;
        EXPECT_EQ(launchctl.invocations(),
                  (std::vector<std::vector<std::string>>{{"bootout", "gui/501/com.example.agent"}}));
    }
}

TEST(LaunchAgentStopper, LabelReachesLaunchctlAsOneArgument) {
    fixtures::TempHome home;
    fixtures::FakeTool launchctl("launchctl", "exit 0");
    const auto marker = home.path("marker");
    // If a shell ever read this label, the part after the semicolon would create the marker file.
    // The label must come through unchanged, as part of a single argument.
    const std::string label = "x; touch " + marker.string() + " $(id)";
    EXPECT_EQ(LaunchAgentStopper::stop(label, 7), Outcome::stopped());
    EXPECT_EQ(launchctl.invocations(), (std::vector<std::vector<std::string>>{{"bootout", "gui/7/" + label}}));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(LaunchAgentStopper, MissingLaunchctlMeansNoJobIsLoaded) {
    fixtures::FakeTool launchctl("launchctl", "exit 0");
    // With the tool gone, stop reports that no job is loaded instead of a failure, while start can
    // only report false.
    std::filesystem::remove(launchctl.path());
    EXPECT_EQ(LaunchAgentStopper::stop("a", 1), Outcome::notLoaded());
    EXPECT_FALSE(LaunchAgentStopper::start("/x.plist", 1));
}

TEST(LaunchAgentStopper, LaunchctlThatCannotRunOrTimesOutFails) {
    // This fake would succeed, so a failure below shows that the runner passed in was used in its
    // place.
    fixtures::FakeTool launchctl("launchctl", "exit 0");
    // An empty optional means that the process could not be started, which is a failure, unlike a
    // missing tool.
    const auto cannotStart = [](const std::string&, const std::vector<std::string>&) {
        return std::optional<ProcessRunner::Output>();
    };
    EXPECT_EQ(LaunchAgentStopper::stop("a", 1, cannotStart), Outcome::failed("Brisklet couldn't run launchctl."));

    const auto timedOut = [](const std::string&, const std::vector<std::string>&) {
        // The status is 0, which alone would mean success, but the timeout outweighs it for both
        // stop and start.
        return std::optional(ProcessRunner::Output{.status = 0, .stdout = {}, .stderr = "slow\n", .timedOut = true});
    };
    EXPECT_EQ(LaunchAgentStopper::stop("a", 1, timedOut), Outcome::failed("slow"));
    EXPECT_FALSE(LaunchAgentStopper::start("/x.plist", 1, timedOut));
}

// Here the target is the user's domain without a label, followed by the path of the property list.
// The outcome is a plain bool, so exit 5 gives false and no message.
TEST(LaunchAgentStopper, StartBootstrapsThePropertyList) {
    for (const auto& [script, loaded] : {std::pair{"exit 0", true}, std::pair{"exit 5", false}}) {
        fixtures::FakeTool launchctl("launchctl", script);
        EXPECT_EQ(LaunchAgentStopper::start("/Users/a/Library/LaunchAgents/com.x.plist", 501), loaded) << script;
        EXPECT_EQ(launchctl.invocations(), (std::vector<std::vector<std::string>>{
                                               {"bootstrap", "gui/501", "/Users/a/Library/LaunchAgents/com.x.plist"}}));
    }
}

}  // namespace
}  // namespace vantorel
