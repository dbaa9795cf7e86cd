/*
 * Takes KestroStore's removal of command line tools from scan to finished plan, with scripted
 * package manager answers, a scripted deleter and logged stops and starts of background jobs. A
 * scan fills the tool lists, toggling selects from them, requestCommandLineToolRemoval opens a
 * plan and confirmCommandLineToolRemoval carries it through checking and working to finished, or
 * back to review when the check can't be made. Managed tools are removed by their package manager;
 * standalone ones go to the deleter after their launch agents are stopped and a listing is taken.
 * Tests set the fixture's fields first, since the fakes read them when called.
 */
#include "UninstallRunFixture.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = PackageManagerUninstaller::Outcome;
using Phase = CommandLineToolRemovalPlan::Phase;
using State = CommandLineToolRemovalPlan::ItemState;

class ToolRemovalTest : public UninstallRunTest {
protected:
    // The fakes capture the fixture and read its fields on each call, so a test can change scanned
    // or listing between two steps of one store. All three safeguards write to the same log, which
    // lets tests check their order and not just that they ran.
    KestroStore::Dependencies toolDependencies() {
        auto dependencies = runDependencies();
        dependencies.scanSources->commandLineTools = [this](std::stop_token) { return scanned; };
        dependencies.commandLineToolSafeguards = CommandLineToolRemovalSafeguard::Collaborators{
            .stop =
                [this](const std::string& label) {
                    safeguardCalls.push_back("stop " + label);
                    return LaunchAgentStopper::Outcome::stopped();
                },
            .start =
                [this](const fs::path& plist) {
                    // Stops are logged by label and starts by plist file name, so one job shows up
                    // as "stop com.acme" and later "start com.acme.plist".
                    safeguardCalls.push_back("start " + plist.filename().string());
                    return true;
                },
            .listing =
                [this] {
                    safeguardCalls.push_back("list");
                    return listing;
                },
            .sleep = [](std::chrono::milliseconds) {},
        };
        return dependencies;
    }

    PackageManagerTool managed(const std::string& name) const {
        PackageManagerTool tool;
        tool.manager = PackageManager::npm;
        tool.name = name;
        // The folder is really created below the fixture home, so the tool has something on disk.
        tool.locations = {home.makeFolder(".npm-global/lib/node_modules/" + name)};
        tool.executable = "/usr/bin/npm";
        tool.arguments = {"uninstall", "-g", name};
        tool.sizeBytes = 40;
        return tool;
    }
    // A script-installed tool in `.name` with one launch agent that starts it.
    StandaloneCommandLineTool standalone(const std::string& name) const {
        const auto folder = home.makeFolder("." + name);
        const auto program = home.writeFile("." + name + "/bin/" + name);
        // The label must match the launchAgents entry below, and the program path lies inside the
        // tool's folder; together they tie the job to this tool.
        const auto plist = home.writeFile(
            "Library/LaunchAgents/com." + name + ".plist",
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Label</key><string>com.)" + name +
                R"(</string><key>ProgramArguments</key><array><string>)" + program.string() +
                "</string></array></dict></plist>");
        StandaloneCommandLineTool tool;
        tool.install.name = name;
        tool.install.folder = folder;
        tool.install.launchAgents = {{"com." + name, plist}};
        tool.sizeBytes = 70;
        return tool;
    }

    // Fill scanned before calling this. The scan is awaited first so that the rows exist, and each
    // tool is then toggled exactly once, since a second toggle would deselect it.
    std::unique_ptr<KestroStore> scannedStore() {
        auto store = makeStore(toolDependencies());
        QCoro::waitFor(store->scanCommandLineTools());
        for (const auto& tool : scanned.standalone) store->toggleCommandLineToolSelected(tool.id());
        for (const auto& tool : scanned.managed) store->toggleCommandLineToolSelected(tool.id());
        return store;
    }
    // Every phase the published plan passes through.
    std::vector<Phase> confirmRecordingPhases(KestroStore& store) {
        std::vector<Phase> phases;
        const auto watching = QObject::connect(&store, &KestroStore::commandLineToolRemovalPlanChanged, [&] {
            // The plan can be published several times within one phase, for instance as item
            // states change, so repeats in a row are folded into one entry.
            if (const auto& plan = store.commandLineToolRemovalPlan();
                plan && (phases.empty() || phases.back() != plan->phase))
                phases.push_back(plan->phase);
        });
        QCoro::waitFor(store.confirmCommandLineToolRemoval());
        // The handler holds a reference to the local vector, so it has to be disconnected before
        // this method returns.
        QObject::disconnect(watching);
        return phases;
    }

    CommandLineToolScanResult scanned;
    std::vector<std::string> safeguardCalls;
    // Without a value the in-use check can't be made, and the run goes back to review instead of
    // removing anything.
    std::optional<std::string> listing = std::string();
};

TEST_F(ToolRemovalTest, OnlyManagedToolsGoFromCheckingStraightToWorkingEachOutcomeItsState) {
    // "removed" has no scripted answer below and so gets the fixture's default, which this test
    // expects to be a real removal.
    scanned.managed = {managed("gone"), managed("kept"), managed("refused"), managed("removed")};
    brewAnswers = {{"gone", Outcome::of(Outcome::Kind::gone)},
                   {"kept", Outcome::of(Outcome::Kind::stillPresent)},
                   {"refused", Outcome::of(Outcome::Kind::refused)}};
    auto store = scannedStore();
    store->requestCommandLineToolRemoval();
    EXPECT_EQ(confirmRecordingPhases(*store), (std::vector<Phase>{Phase::checking, Phase::working, Phase::finished}));
    // Without a standalone tool there are no jobs to stop and no listing to take, so the checking
    // phase passes without touching the safeguards.
    EXPECT_TRUE(safeguardCalls.empty());

    const auto& plan = *store->commandLineToolRemovalPlan();
    EXPECT_EQ(plan.state(scanned.managed[0].id()).kind, State::Kind::removedByManager);
    EXPECT_EQ(plan.state(scanned.managed[1].id()), State::failed("npm finished, but kept is still there."));
    EXPECT_EQ(plan.state(scanned.managed[2].id()),
              State::failed("Brisklet didn't run npm: the name isn't one it can pass on safely."));
    EXPECT_EQ(plan.state(scanned.managed[3].id()).kind, State::Kind::removedByManager);
    // Only the real removal counts; the tools that stay stay listed and selected.
    ASSERT_TRUE(store->lastDeletionReport());
    // "gone" and "removed" end in the same state, but a tool that had already gone freed nothing
    // in this run: the report holds one item and 40 bytes, not two items and 80.
    EXPECT_EQ(store->lastDeletionReport()->deletedItems.size(), 1u);
    EXPECT_EQ(store->lastDeletionReport()->bytesRemovedDirectly, 40);
    EXPECT_EQ(history.entryCount(), 1);
    EXPECT_EQ(store->commandLineTools().managed.size(), 2u);
    EXPECT_EQ(store->commandLineToolSelectedIDs().size(), 2u);
    EXPECT_FALSE(store->isDeleting());
}

TEST_F(ToolRemovalTest, ARunThatRemovedNothingLeavesNoRecord) {
    scanned.managed = {managed("broken")};
    brewAnswers = {{"broken", Outcome::failed("npm ERR! nope")}};
    auto store = scannedStore();
    store->requestCommandLineToolRemoval();
    QCoro::waitFor(store->confirmCommandLineToolRemoval());
    // The package manager's own error text reaches the item's state unchanged.
    EXPECT_EQ(store->commandLineToolRemovalPlan()->state(scanned.managed[0].id()), State::failed("npm ERR! nope"));
    EXPECT_EQ(store->commandLineToolRemovalPlan()->phase, Phase::finished);
    // The plan still finishes, but with nothing removed there is no report, history entry or
    // ledger session that would count as a cleanup.
    EXPECT_FALSE(store->lastDeletionReport());
    EXPECT_EQ(history.entryCount(), 0);
    EXPECT_TRUE(ledgerSessions().empty());
}

TEST_F(ToolRemovalTest, AnUncheckableListingRefusesAndTheReviewCanConfirmAgain) {
    scanned.standalone = {standalone("acme")};
    listing = std::nullopt;
    auto store = scannedStore();
    store->requestCommandLineToolRemoval();
    EXPECT_EQ(confirmRecordingPhases(*store), (std::vector<Phase>{Phase::checking, Phase::review}));
    const auto& plan = *store->commandLineToolRemovalPlan();
    EXPECT_EQ(plan.refusal,
              "Brisklet couldn't check whether these tools are in use, so it left them alone. Try "
              "again in a moment. Brisklet started the background jobs it had stopped again.");
    // The job is stopped before the listing is taken, so it can't show up there as a user of its
    // own tool. When the listing fails, the job is started again and the deleter isn't called.
    EXPECT_EQ(safeguardCalls, (std::vector<std::string>{"stop com.acme", "list", "start com.acme.plist"}));
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_FALSE(store->isDeleting());

    // The refused plan is confirmed again without a new request: being back in review is enough,
    // and the safeguards run afresh with the new listing.
    listing = std::string();
    QCoro::waitFor(store->confirmCommandLineToolRemoval());
    EXPECT_EQ(store->commandLineToolRemovalPlan()->phase, Phase::finished);
    EXPECT_EQ(store->commandLineToolRemovalPlan()->state(scanned.standalone[0].id()).kind, State::Kind::movedToTrash);
    EXPECT_TRUE(store->commandLineTools().standalone.empty());
}

TEST_F(ToolRemovalTest, AToolWhoseFolderStaysGetsItsStoppedJobsBack) {
    scanned.standalone = {standalone("acme")};
    // A standalone tool's ID is its folder path, which is why it can be compared with the deleted
    // items and used to look up the state.
    const auto folder = scanned.standalone[0].id();
    deleter->answerWith = [folder](const ScriptedDeleter::Call& call) {
        auto report = ScriptedDeleter::removingAll(call.urls, call.sizes);
        // Drops just the folder from an otherwise successful report, as if the Trash had taken the
        // plist but not the tool itself.
        std::erase_if(report.deletedItems, [&](const DeletedItem& item) { return item.path == folder; });
        return report;
    };
    auto store = scannedStore();
    store->requestCommandLineToolRemoval();
    QCoro::waitFor(store->confirmCommandLineToolRemoval());

    EXPECT_EQ(store->commandLineToolRemovalPlan()->state(folder),
              State::failed("Brisklet couldn't move this folder to the Trash. Brisklet started the background jobs it "
                            "had stopped again."));
    // The restart comes after the failed move: a tool that stays must not be left with its
    // background job switched off.
    EXPECT_EQ(safeguardCalls, (std::vector<std::string>{"stop com.acme", "list", "start com.acme.plist"}));
    EXPECT_EQ(store->commandLineTools().standalone.size(), 1u);
    // The plist still went to the Trash: the run is recorded.
    EXPECT_EQ(history.entryCount(), 1);
}

TEST_F(ToolRemovalTest, ClosingWaitsForTheRunAndARescanDropsToolsNoLongerFound) {
    scanned.managed = {managed("one")};
    auto store = scannedStore();
    store->requestCommandLineToolRemoval();
    for (const auto phase : {Phase::checking, Phase::working}) {
        // Works on a copy and publishes it through the setter, which puts the plan into a phase
        // without a real run having to be caught halfway.
        auto plan = *store->commandLineToolRemovalPlan();
        plan.phase = phase;
        store->setCommandLineToolRemovalPlan(plan);
        store->closeCommandLineToolRemoval();
        // Closing is ignored while the plan is checking or working, so the plan stays there to
        // receive the results; only once it is finished does closing clear it.
        EXPECT_TRUE(store->commandLineToolRemovalPlan());
    }
    auto plan = *store->commandLineToolRemovalPlan();
    plan.phase = Phase::finished;
    store->setCommandLineToolRemovalPlan(plan);
    store->closeCommandLineToolRemoval();
    EXPECT_FALSE(store->commandLineToolRemovalPlan());

    // The tool is still selected at this point. The rescan must prune its ID along with the row,
    // or the selection would point at a tool that is no longer listed.
    scanned.managed.clear();
    QCoro::waitFor(store->scanCommandLineTools());
    EXPECT_TRUE(store->commandLineTools().managed.empty());
    EXPECT_TRUE(store->commandLineToolSelectedIDs().empty());
    EXPECT_FALSE(store->isScanningCommandLineTools());
}

}  // namespace
}  // namespace vantorel::testing
