/*
 * Drives the check that runs before tools are removed: it stops their background jobs, lists the
 * processes holding files in their folders, and either lets the removal go or returns a refusal
 * text. When it refuses, the jobs it had stopped are started again and the text says so. A
 * scripted set of collaborators replaces launchctl, lsof and the clock, so the tests can compare
 * the exact order of calls and the number of waits.
 */
#include <gtest/gtest.h>

#include "Services/CommandLineTools/CommandLineToolRemovalSafeguard.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using LaunchAgentStopper::Outcome;
namespace Safeguard = CommandLineToolRemovalSafeguard;

// launchctl and lsof as the test scripts them, with every call written down.
struct Script {
    std::map<std::string, Outcome> stops;              // by label; stopped otherwise
    std::set<std::string> unstartable;                 // labels
    std::vector<std::optional<std::string>> listings;  // one per listing; the last repeats
    std::vector<std::string> calls;
    int pauses = 0;

    // The callbacks hold a pointer to this script, so it must outlive them and must not be moved
    // while they are in use.
    Safeguard::Collaborators collaborators() {
        return {
            .stop =
                [this](const std::string& label) {
                    calls.push_back("stop " + label);
                    return stops.contains(label) ? stops.at(label) : Outcome::stopped();
                },
            .start =
                [this](const fs::path& plist) {
                    // The start callback gets a path, not a label, so the label is read back from
                    // the file name: a.plist gives "a". This relies on job() naming the file after
                    // its label.
                    const auto label = plist.stem().string();
                    calls.push_back("start " + label);
                    return !unstartable.contains(label);
                },
            .listing =
                [this] {
                    calls.push_back("list");
                    // A script must supply at least one listing before this is called, since
                    // front() on an empty vector is undefined.
                    const auto listing = listings.front();
                    if (listings.size() > 1) listings.erase(listings.begin());
                    return listing;
                },
            .sleep = [this](std::chrono::milliseconds) { ++pauses; },
        };
    }
};

LaunchAgentJob job(const std::string& label) {
    return {label, "/home/u/Library/LaunchAgents/" + label + ".plist"};
}

// An lsof field listing of processes holding one file each in the folder.
std::string holding(const std::vector<std::pair<int, std::string>>& processes, const std::string& folder = "/tools/x") {
    // A process takes three lines led by p, c and n: {10, "agent"} gives p10, cagent and
    // n/tools/x/lib/file. No processes give an empty string, which means nothing is held.
    std::string text;
    for (const auto& [pid, command] : processes)
        text += "p" + std::to_string(pid) + "\nc" + command + "\nn" + folder + "/lib/file\n";
    return text;
}

const std::vector<fs::path> folders{"/tools/x"};

TEST(CommandLineToolRemovalSafeguard, NothingRunningAndNothingHeldLetsTheRemovalGoWithoutLaunchctl) {
    Script script;
    script.listings = {std::string()};
    EXPECT_EQ(Safeguard::refusal({}, folders, script.collaborators()), std::nullopt);
    EXPECT_EQ(script.calls, std::vector<std::string>{"list"});
}

TEST(CommandLineToolRemovalSafeguard, StoppedJobsStayStoppedOnceHoldersLetGo) {
    Script script;
    // b was not loaded, so it is not among the stopped jobs and would not be started again later.
    script.stops = {{"b", Outcome::notLoaded()}};
    // Two listings still show the agent and the third is empty, which makes two pauses between
    // three looks.
    script.listings = {holding({{10, "agent"}}), holding({{10, "agent"}}), std::string()};
    const auto check = Safeguard::check({job("a"), job("b")}, folders, script.collaborators());
    EXPECT_EQ(check.refusal, std::nullopt);
    EXPECT_EQ(check.stoppedJobs, std::vector<LaunchAgentJob>{job("a")});
    EXPECT_EQ(script.pauses, 2);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"stop a", "stop b", "list", "list", "list"}));
}

TEST(CommandLineToolRemovalSafeguard, AJobThatWillNotStopRestartsTheStoppedOnesAndLeavesTheRestAlone) {
    Script script;
    script.stops = {{"b", Outcome::failed("Boot-out failed: 5")}};
    script.listings = {std::string()};
    EXPECT_EQ(Safeguard::refusal({job("a"), job("b"), job("c")}, folders, script.collaborators()),
              "Brisklet couldn't stop the background job b: Boot-out failed: 5 Brisklet started the background jobs it "
              "had stopped again.");
    // The failure at b ends the run: c is not asked to stop, no listing is taken, and a, the one
    // job stopped so far, is started again.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"stop a", "stop b", "start a"}));
}

TEST(CommandLineToolRemovalSafeguard, HoldersAreNamedUpToThreeAndStoppedJobsComeBack) {
    // Of five holders the first three are named and the others are left out without a count. One
    // holder takes "It is", several take "They are".
    const struct {
        std::vector<std::pair<int, std::string>> holders;
        std::vector<LaunchAgentJob> jobs;
        std::string refusal;
        int pauses;
    } cases[] = {
        {{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}},
         {job("x")},
         "Quit a (1), b (2), and c (3) first. They are using files Brisklet is about to remove. Brisklet started the "
         "background jobs it had stopped again.",
         Safeguard::holderRechecks},
        {{{7, "node"}}, {}, "Quit node (7) first. It is using files Brisklet is about to remove.", 0},
        {{{7, "node"}, {8, "vim"}},
         {},
         "Quit node (7) and vim (8) first. They are using files Brisklet is about to remove.",
         0},
    };
    for (const auto& testCase : cases) {
        Script script;
        // The single listing repeats, so the holders never let go. Rechecks are spent only when a
        // job was stopped, which is why the cases without jobs expect no pause.
        script.listings = {holding(testCase.holders)};
        EXPECT_EQ(Safeguard::refusal(testCase.jobs, folders, script.collaborators()), testCase.refusal);
        EXPECT_EQ(script.pauses, testCase.pauses);
    }
}

TEST(CommandLineToolRemovalSafeguard, AListingThatCannotBeTakenRefusesAtOnce) {
    Script script;
    // An absent listing means the check itself failed, unlike an empty one, and is not retried
    // even though x was just stopped.
    script.listings = {std::nullopt};
    EXPECT_EQ(Safeguard::refusal({job("x")}, folders, script.collaborators()),
              "Brisklet couldn't check whether these tools are in use, so it left them alone. Try again in a moment. "
              "Brisklet started the background jobs it had stopped again.");
    EXPECT_EQ(script.pauses, 0);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"stop x", "list", "start x"}));
}

TEST(CommandLineToolRemovalSafeguard, JobsThatCannotStartAgainAreNamed) {
    Script one;
    one.unstartable = {"x"};
    EXPECT_EQ(Safeguard::restartingJobs({job("x")}, "Stop.", one.collaborators()),
              "Stop. Brisklet couldn't start x again. It starts again when you next log in.");
    Script two;
    two.unstartable = {"x", "y"};
    // z starts again and goes unmentioned; the text lists the labels that failed and switches to
    // the plural.
    EXPECT_EQ(Safeguard::restartingJobs({job("x"), job("y"), job("z")}, "Stop.", two.collaborators()),
              "Stop. Brisklet couldn't start x and y again. They start again when you next log in.");
    // Without jobs the given text comes back unchanged, even though this script cannot start x.
    EXPECT_EQ(Safeguard::restartingJobs({}, "Stop.", one.collaborators()), "Stop.");
}

}  // namespace
}  // namespace vantorel
