/*
 * Checks how one tool is uninstalled through its package manager and how the end of the run
 * becomes an outcome. The checks on executable, name, arguments and locations come first, and the
 * manager runs only if they pass. Afterwards the exit status and the folders left on disk decide
 * between removed, still present and failed. One test runs a real script; the others pass in a
 * runner that gives a fixed answer and counts its calls.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Services/CommandLineTools/PackageManagerUninstaller.h"
#include "Services/CommandLineTools/ToolsFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
using UninstallOutcome = PackageManagerUninstaller::Outcome;
using UninstallKind = UninstallOutcome::Kind;

namespace {

class PackageManagerUninstallerTest : public ::testing::Test {
protected:
    // The tool starts out removable, so a test changes just what it is about. The folder exists
    // but bin/brew is only a path until a test writes it.
    PackageManagerUninstallerTest() {
        tool.manager = PackageManager::homebrew;
        tool.name = "wget";
        tool.locations = {home.makeFolder("Cellar/wget")};
        tool.executable = home.path("bin/brew");
        tool.arguments = {"uninstall", "--formula", "wget"};
        tool.environment = {{"HOME", home.homePath()}, {"PATH", "/usr/bin:/bin"}};
    }

    // A runner that records its call and answers `output`.
    PackageManagerUninstaller::Runner answering(std::optional<ProcessRunner::Output> output) {
        // The runner keeps a copy of the answer but points back at the fixture for the count, so
        // it must not outlive the test.
        return [this, output](const std::string&, const std::vector<std::string>&, const ProcessRunner::Environment&) {
            ++runs;
            return output;
        };
    }
    static ProcessRunner::Output exited(int status, std::string out = {}, std::string err = {}) {
        ProcessRunner::Output output;
        output.status = status;
        output.stdout = std::move(out);
        output.stderr = std::move(err);
        return output;
    }

    fixtures::TempHome home;
    PackageManagerTool tool;
    int runs = 0;
};

TEST_F(PackageManagerUninstallerTest, TheLiveRunnerRunsTheManagerWithExactlyItsArgumentsAndEnvironment) {
    const auto log = home.path("log");
    // The script logs its arguments and sorted environment, then deletes the tool's folder.
    // Without that last step the run would end as still present, since a zero status alone does
    // not count as removal while a location exists.
    fixtures::writeExecutable(home, "bin/brew",
                              "#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done > '" + log.string() +
                                  "'\nenv | sort | sed 's/^/env:/' >> '" + log.string() +
                                  "'\nrm -rf \"$HOME/Cellar/wget\"\n");
    EXPECT_EQ(PackageManagerUninstaller::uninstall(tool), UninstallOutcome::of(UninstallKind::removed));
    std::ifstream in(log);
    std::vector<std::string> lines;
    // The shell sets PWD, SHLVL and _ by itself, so these are left out before the exact
    // comparison.
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("env:PWD=") && !line.starts_with("env:SHLVL=") && !line.starts_with("env:_="))
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"arg:uninstall", "arg:--formula", "arg:wget",
                                               "env:HOME=" + home.homePath(), "env:PATH=/usr/bin:/bin"}));
}

TEST_F(PackageManagerUninstallerTest, NothingRunsForAToolThatCannotOrNeedNotBeRemoved) {
    struct Case {
        const char* name;
        std::function<void(PackageManagerTool&)> change;
        UninstallKind expected;
    };
    // The first case breaks three rules at once and must still report the missing manager, which
    // fixes the order of the checks. The last argument has to equal the tool's name, so "curl" for
    // wget is refused.
    const Case cases[] = {
        {"no manager, even with a bad name and nothing left",
         [](auto& t) { t.executable.reset(), t.name = "Wget", t.locations = {"/nowhere"}; },
         UninstallKind::managerMissing},
        {"a name the manager refuses", [](auto& t) { t.name = "Wget", t.arguments.back() = "Wget"; },
         UninstallKind::refused},
        {"arguments ending in something else", [](auto& t) { t.arguments.back() = "curl"; }, UninstallKind::refused},
        {"no arguments", [](auto& t) { t.arguments.clear(); }, UninstallKind::refused},
        {"every location gone",
         [](auto& t) {
             t.locations = {"/nowhere", "/nowhere/else"};
         },
         UninstallKind::gone},
    };
    for (const auto& test : cases) {
        // Each case works on a copy, so one change does not carry over to the next.
        auto changed = tool;
        test.change(changed);
        EXPECT_EQ(PackageManagerUninstaller::uninstall(changed, answering(exited(0))).kind, test.expected) << test.name;
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(PackageManagerUninstallerTest, EachEndOfTheRunHasItsOutcome) {
    // Status 1 and "killed" are set as well, to show that neither reaches the message after a
    // time-out.
    auto timedOut = exited(1, "", "killed");
    timedOut.timedOut = true;
    auto tenLines = std::string();
    // The padding and blank lines must vanish before counting: ten lines of text remain, and the
    // last six are 5 to 10.
    for (int i = 1; i <= 10; ++i) tenLines += "  line " + std::to_string(i) + "\t\n\n";
    struct Case {
        const char* name;
        std::optional<ProcessRunner::Output> output;
        UninstallOutcome expected;
    };
    // Standard error is used before standard output. When neither holds readable text, as with
    // spaces and a stray \xff byte, a general sentence takes their place. In the last case the
    // runner deletes nothing, so the folder is still there after status 0.
    const Case cases[] = {
        {"could not start", std::nullopt, UninstallOutcome::failed("Brisklet couldn't start Homebrew.")},
        {"time-out wins over the status", timedOut, UninstallOutcome::failed("Homebrew didn't finish in time.")},
        {"standard output when nothing on standard error", exited(1, "a\nb\n"), UninstallOutcome::failed("a\nb")},
        {"standard error first", exited(1, "out", "Error: wget is a dependency\n"),
         UninstallOutcome::failed("Error: wget is a dependency")},
        {"last six lines", exited(2, "", tenLines),
         UninstallOutcome::failed("line 5\nline 6\nline 7\nline 8\nline 9\nline 10")},
        {"silent failure", exited(1, " \n", "\xff"), UninstallOutcome::failed("Homebrew stopped with an error.")},
        {"finished but still there", exited(0), UninstallOutcome::of(UninstallKind::stillPresent)},
    };
    for (const auto& test : cases)
        EXPECT_EQ(PackageManagerUninstaller::uninstall(tool, answering(test.output)), test.expected) << test.name;
}

TEST_F(PackageManagerUninstallerTest, AToolWithoutLocationsIsRunAndTrusted) {
    // With no location there is nothing to look for afterwards, so status 0 is taken as removal.
    // An empty list is not the same as a list whose paths are all gone, which would skip the run.
    tool.locations.clear();
    EXPECT_EQ(PackageManagerUninstaller::uninstall(tool, answering(exited(0))),
              UninstallOutcome::of(UninstallKind::removed));
    EXPECT_EQ(runs, 1);
}

TEST_F(PackageManagerUninstallerTest, LastLinesSplitAtEveryLineBreak) {
    // The breaks part the text into eight lines, a to h, and the last six are joined again with
    // plain newlines.
    EXPECT_EQ(PackageManagerUninstaller::lastLines("a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h"), "c\nd\ne\nf\ng\nh");
    // Text made up of blanks gives no value rather than an empty string, which lets the caller
    // fall back to another message.
    EXPECT_FALSE(PackageManagerUninstaller::lastLines(" \t\n\n"));
}

}  // namespace
