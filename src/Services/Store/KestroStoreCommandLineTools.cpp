/*
 * Slow work runs off the main thread in coroutines, and the results are written back to the
 * store's published state. After each wait that is followed by more work, a QPointer tells whether
 * the store still exists. Scans carry a generation number so that only the newest one publishes. A
 * removal works on its own copy of the plan, taken from review through checking and working to
 * finished, and shows each step only while the sheet still holds that plan. Both kinds of tool
 * share one set of ticked ids.
 */
#include <unistd.h>

#include <QPointer>

#include "Services/Apps/AppUninstallScanner.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/UninstallRunTexts.h"
#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// The store's part for command-line tools: scanning when asked, ticking,
// the plan under review and carrying it out. Tools a script installed are
// trashed together in one deleter call, after their background jobs stop
// and no process keeps their files open; tools a package manager owns are
// removed by that manager, one at a time. Each tool's result lands in the
// plan as soon as it is known, and a run that removed something is kept as
// a single entry of the cleanup history.
namespace vantorel {

namespace fs = std::filesystem;

// Leaves a running or completed scan alone; calling scanCommandLineTools directly starts a new one
// in either case.
QCoro::Task<> KestroStore::scanCommandLineToolsIfNeeded(std::stop_token stop) {
    if (isScanningCommandLineTools() || hasCompletedCommandLineToolScan()) co_return;
    auto scan = scanCommandLineTools(std::move(stop));
    co_await std::move(scan);
}

QCoro::Task<> KestroStore::scanCommandLineTools(std::stop_token stop) {
    // If scan 1 is still waiting when scan 2 starts, the counter reads 2, so scan 1 finds its own
    // number out of date and drops its result.
    const int generation = ++state_.commandLineToolScanGeneration;
    setIsScanningCommandLineTools(true);
    setHasCompletedCommandLineToolScan(false);
    QPointer<KestroStore> alive(this);
    // The source is copied into the task, so the worker thread does not reach into the store. With
    // no source set, the scan completes with an empty result.
    auto scanning = CleaningFlow::offMainThread(
        [source = scanSources_.commandLineTools, stop] { return source ? source(stop) : CommandLineToolScanResult{}; });
    const auto result = co_await std::move(scanning);
    // The store may have been destroyed during the wait, so this check has to come before any
    // member is read.
    if (!alive) co_return;
    const bool current = generation == state_.commandLineToolScanGeneration;
    // A superseded, stopped or failed scan keeps the previous list and ticks and does not mark
    // itself completed. Only the current scan clears the scanning flag, because otherwise an old
    // one would end the display of its successor.
    if (!current || stop.stop_requested() || !result) {
        if (current) setIsScanningCommandLineTools(false);
        co_return;
    }
    setCommandLineTools(*result);
    IDSet found;
    for (const auto& tool : result->standalone) found.insert(tool.id());
    for (const auto& tool : result->managed) found.insert(tool.id());
    // Ticks survive a rescan only for ids found again; a tick for a tool that has disappeared is
    // dropped.
    IDSet selected;
    for (const auto& id : commandLineToolSelectedIDs())
        if (found.contains(id)) selected.insert(id);
    setCommandLineToolSelectedIDs(std::move(selected));
    setHasCompletedCommandLineToolScan(true);
    setIsScanningCommandLineTools(false);
}

void KestroStore::toggleCommandLineToolSelected(const std::string& id) {
    auto selected = commandLineToolSelectedIDs();
    // Erasing reports how many ids went, so 0 means the tool was not ticked and is ticked now.
    if (selected.erase(id) == 0) selected.insert(id);
    setCommandLineToolSelectedIDs(std::move(selected));
}

// Only the ids passed in change; ticks on other tools stay as they are.
void KestroStore::setAllCommandLineToolsSelected(bool isSelected, const std::vector<std::string>& ids) {
    auto selected = commandLineToolSelectedIDs();
    for (const auto& id : ids) {
        if (isSelected)
            selected.insert(id);
        else
            selected.erase(id);
    }
    setCommandLineToolSelectedIDs(std::move(selected));
}

// Walks the published list, so the result has the list's order, and a ticked id with no tool
// behind it adds nothing.
std::vector<StandaloneCommandLineTool> KestroStore::selectedCommandLineTools() const {
    std::vector<StandaloneCommandLineTool> tools;
    for (const auto& tool : commandLineTools().standalone)
        if (commandLineToolSelectedIDs().contains(tool.id())) tools.push_back(tool);
    return tools;
}

std::vector<PackageManagerTool> KestroStore::selectedPackageManagerTools() const {
    std::vector<PackageManagerTool> tools;
    for (const auto& tool : commandLineTools().managed)
        if (commandLineToolSelectedIDs().contains(tool.id())) tools.push_back(tool);
    return tools;
}

qint64 KestroStore::selectedCommandLineToolBytes() const {
    qint64 total = 0;
    for (const auto& tool : selectedCommandLineTools()) total = ByteCount::sum(total, tool.sizeBytes);
    for (const auto& tool : selectedPackageManagerTools()) total = ByteCount::sum(total, tool.sizeBytes);
    return total;
}

// The plan gets its own copies of the ticked tools, so later ticks do not change what is under
// review. With nothing ticked, an existing plan is left untouched.
void KestroStore::requestCommandLineToolRemoval() {
    auto tools = selectedCommandLineTools();
    auto managed = selectedPackageManagerTools();
    if (tools.empty() && managed.empty()) return;
    setCommandLineToolRemovalPlan(CommandLineToolRemovalPlan::make(std::move(tools), std::move(managed)));
}

QCoro::Task<> KestroStore::confirmCommandLineToolRemoval() {
    using Phase = CommandLineToolRemovalPlan::Phase;
    using State = CommandLineToolRemovalPlan::ItemState;
    // Only a plan under review can be carried out, which turns away a second confirmation while
    // the first is at work. A refused plan goes back to review and can be confirmed again.
    if (!commandLineToolRemovalPlan() || commandLineToolRemovalPlan()->phase != Phase::review) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;
    setIsDeleting(true);
    setErrorMessage(std::nullopt);
    QPointer<KestroStore> alive(this);

    // The run keeps this copy across every wait, since the published plan may be replaced or
    // closed meanwhile. The work goes on in that case; only its display stops.
    auto plan = *commandLineToolRemovalPlan();
    // A sheet that shows another plan now, or none, is left as it is.
    const auto publish = [this, &plan] {
        if (commandLineToolRemovalPlan() && commandLineToolRemovalPlan()->id == plan.id)
            setCommandLineToolRemovalPlan(plan);
    };
    plan.phase = Phase::checking;
    // Clears the reason left by an earlier refused attempt.
    plan.refusal.reset();
    publish();
    const auto home = appScanner_->places().home;
    const auto safeguards = commandLineToolSafeguards_
                                ? *commandLineToolSafeguards_
                                : CommandLineToolRemovalSafeguard::Collaborators::live(::getuid());
    // Filled by the check and needed again after the deletion, to restart the jobs of tools that
    // stayed.
    std::vector<LaunchAgentJob> stoppedJobs;

    // A plan holding only package manager tools skips the check and goes straight to work.
    if (!plan.tools.empty()) {
        std::set<std::string> reviewedJobs;
        for (const auto& job : plan.launchAgents()) reviewedJobs.insert(standardizedPath(job.plist));
        std::vector<fs::path> folders;
        for (const auto& tool : plan.tools) folders.push_back(tool.folder());
        auto checking = CleaningFlow::offMainThread([reviewedJobs, folders, home, safeguards] {
            // Only jobs found again that the review showed: a job added
            // since, or one that is gone, is left alone.
            std::vector<LaunchAgentJob> jobs;
            // Two folders can lead to the same job; its plist is taken once, so the job is passed
            // to the check once.
            std::set<std::string> taken;
            for (const auto& folder : folders)
                for (const auto& job : CommandLineToolScanPolicy::launchAgents(folder, home)) {
                    const auto plist = standardizedPath(job.plist);
                    if (reviewedJobs.contains(plist) && taken.insert(plist).second) jobs.push_back(job);
                }
            return CommandLineToolRemovalSafeguard::check(jobs, folders, safeguards);
        });
        const auto checked = co_await std::move(checking);
        if (!alive) co_return;
        // A check that came back without a result counts as a refusal, so nothing is deleted
        // unchecked.
        const auto refusal = checked ? checked->refusal : CommandLineToolRemovalSafeguard::uncheckedRefusal();
        if (checked) stoppedJobs = checked->stoppedJobs;
        if (refusal) {
            // Back to review with the reason shown. No file has been handed to the deleter at this
            // point.
            plan.phase = Phase::review;
            plan.refusal = refusal;
            publish();
            setIsDeleting(false);
            co_return;
        }
    }

    plan.phase = Phase::working;
    publish();
    // Read before the first removal, so that the report can set it against the reading taken after
    // the last one.
    auto before = CleaningFlow::offMainThread([home] { return VolumeCapacityReader::read(home); });
    const auto capacityBefore = co_await std::move(before);
    if (!alive) co_return;

    DeletionReport report;
    report.id = makeUuidString();
    if (!plan.tools.empty()) {
        // One deleter call handles all of these tools, so they are marked as running together.
        for (const auto& tool : plan.tools) plan.states[tool.id()] = State{State::Kind::running, {}};
        publish();
        std::vector<fs::path> urls;
        FileDeleter::NameMap names;
        FileDeleter::SizeMap sizes;
        for (const auto& tool : plan.tools) {
            // A tool can have several paths to remove, and each is listed under the tool's name.
            for (const auto& path : tool.install.removalPaths()) {
                urls.push_back(path);
                names[standardizedPath(path)] = tool.name();
            }
            sizes[tool.id()] = tool.sizeBytes;
        }
        auto deleter = cleaningDeleter();
        auto deleting = CleaningFlow::offMainThread(
            [deleter, urls, names, sizes] { return deleter->deleteUserSelectedFiles(urls, names, sizes, {}, {}, {}); });
        const auto trashed = co_await std::move(deleting);
        if (!alive) co_return;
        std::set<std::string> moved;
        // Without a result the set of moved paths stays empty, so every tool here is treated as
        // one that stayed.
        if (trashed) {
            report.bytesMovedToTrash = trashed->bytesMovedToTrash;
            report.deletedItems = trashed->deletedItems;
            report.failedItems = trashed->failedItems;
            report.skippedItems = trashed->skippedItems;
            incrementMovedToTrashTotal(trashed->bytesMovedToTrash);
            for (const auto& item : trashed->deletedItems) moved.insert(standardizedPath(item.path));
        }
        // A tool that stays gets the background jobs stopped for it back.
        std::map<std::string, std::vector<LaunchAgentJob>> toRestart;
        for (const auto& tool : plan.tools) {
            // Compares a tool's id with standardized paths of deleted items, which works only
            // while the id is itself such a path. A change to how ids are made would turn moved
            // tools into failures here.
            if (moved.contains(tool.id())) continue;
            for (const auto& job : stoppedJobs)
                for (const auto& own : tool.install.launchAgents)
                    if (standardizedPath(own.plist) == standardizedPath(job.plist)) toRestart[tool.id()].push_back(job);
        }
        std::map<std::string, std::string> failures;
        if (!toRestart.empty()) {
            auto restarting = CleaningFlow::offMainThread([toRestart, safeguards] {
                std::map<std::string, std::string> texts;
                for (const auto& [id, jobs] : toRestart)
                    texts[id] = CommandLineToolRemovalSafeguard::restartingJobs(
                        jobs, UninstallRunTexts::toolFolderNotMoved(), safeguards);
                return texts;
            });
            // If the restart task gives no result, the map stays empty and the tools below get the
            // general text for a folder that was not moved.
            failures = (co_await std::move(restarting)).value_or(failures);
            if (!alive) co_return;
        }
        for (const auto& tool : plan.tools) {
            const auto text = failures.find(tool.id());
            plan.states[tool.id()] =
                moved.contains(tool.id())
                    ? State{State::Kind::movedToTrash, {}}
                    : State::failed(text == failures.end() ? UninstallRunTexts::toolFolderNotMoved() : text->second);
        }
        publish();
    }

    using Outcome = PackageManagerUninstaller::Outcome;
    for (const auto& tool : plan.managed) {
        // A tool that cannot be run through its manager is marked and passed over; the tools after
        // it still get their turn.
        if (!tool.canRun() || !packageManagerUninstall_) {
            plan.states[tool.id()] = State{State::Kind::managerMissing, {}};
            publish();
            continue;
        }
        plan.states[tool.id()] = State{State::Kind::running, {}};
        publish();
        auto uninstalling = packageManagerUninstall_(tool);
        // Waiting inside the loop is what keeps the removals one at a time.
        const auto outcome = co_await std::move(uninstalling);
        if (!alive) co_return;
        auto& state = plan.states[tool.id()];
        switch (outcome.kind) {
        case Outcome::Kind::removed: {
            state = State{State::Kind::removedByManager, {}};
            // These bytes are counted apart from those moved to the Trash, and the moved-to-Trash
            // total is not raised for them.
            report.bytesRemovedDirectly = ByteCount::sum(report.bytesRemovedDirectly, tool.sizeBytes);
            // A tool without known locations is entered in the report under its name.
            const auto path = tool.locations.empty() ? tool.name : tool.locations.front().string();
            report.deletedItems.push_back(DeletedItem::make(path, tool.sizeBytes, tool.name, false));
            break;
        }
        // Shown as removed and later taken off the list, but it adds no bytes and no deleted item,
        // because this run did not remove it.
        case Outcome::Kind::gone:
            state = State{State::Kind::removedByManager, {}};
            break;
        case Outcome::Kind::stillPresent:
            state = State::failed(UninstallRunTexts::toolStillPresent(tool.manager, tool.name));
            break;
        case Outcome::Kind::managerMissing:
            state = State{State::Kind::managerMissing, {}};
            break;
        case Outcome::Kind::refused:
            // Nothing ran: never a removal.
            state = State::failed(UninstallRunTexts::refusedNameMessage(tool.manager));
            break;
        case Outcome::Kind::failed:
            state = State::failed(outcome.text);
            break;
        }
        publish();
    }

    auto after = CleaningFlow::offMainThread([home] { return VolumeCapacityReader::read(home); });
    const auto capacityAfter = co_await std::move(after);
    if (!alive) co_return;
    // The reading can be missing in two ways, as a task without a result or as a result without a
    // value; both end up as no capacity.
    report.capacityBefore = capacityBefore.value_or(std::nullopt);
    report.capacityAfter = capacityAfter.value_or(std::nullopt);
    report.timestamp = CleaningFlow::now();
    // Failed or skipped items alone do not make a history entry. A run where every tool was
    // already gone leaves none either.
    if (!report.deletedItems.empty()) {
        setLastDeletionReport(report);
        recordCleanup(report, CleanupTrigger::manual, CleanupSource::commandLineTools, true);
        applyDiskChange(DiskChange::of(report));
    }

    // Built from the plan's states and not from the report, so tools that were already gone leave
    // the list as well.
    IDSet removed;
    for (const auto& [id, state] : plan.states)
        if (state.kind == State::Kind::movedToTrash || state.kind == State::Kind::removedByManager) removed.insert(id);
    if (!removed.empty()) {
        auto tools = commandLineTools();
        std::erase_if(tools.standalone, [&](const auto& tool) { return removed.contains(tool.id()); });
        std::erase_if(tools.managed, [&](const auto& tool) { return removed.contains(tool.id()); });
        setCommandLineTools(std::move(tools));
        auto selected = commandLineToolSelectedIDs();
        // The ticks go together with the rows, otherwise ids of removed tools would stay in the
        // selection until the next completed scan.
        for (const auto& id : removed) selected.erase(id);
        setCommandLineToolSelectedIDs(std::move(selected));
    }
    // Reached even when some or all tools failed; each tool's own state tells how it ended.
    plan.phase = Phase::finished;
    publish();
    setIsDeleting(false);
}

}  // namespace vantorel
