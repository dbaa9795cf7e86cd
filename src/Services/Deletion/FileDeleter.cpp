/*
 * Re-checks each picked item right before acting on it, moves it to the Trash or removes it
 * directly, and reports what moved, was skipped, failed or was already gone. deleteItems chooses
 * the route: simulator runtimes and devices go to their own removers, some folders are emptied
 * entry by entry through cleanContents and moveEntries, and other items move whole. Staged install
 * entries are only gathered in the loop and go to the privileged mover together at the end. One
 * Run carries the totals and lists through all these methods, and its finish call must come last
 * because it reads the capacity and empties the lists. System access and rules come in through the
 * collaborators.
 */
#include "Services/Deletion/FileDeleter.h"

#include <sys/stat.h>

#include "Platform/Log.h"
#include "Platform/PlatformRoots.h"
#include "Platform/Trash.h"
#include "Services/Deletion/DeletionRun.h"
#include "Services/Deletion/DiskChange.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Services/Simulators/SimulatorRemoval.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/PermissionChecker.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;
using DeletionSafetyPolicy::DeletionSafetyDecision;

// ---- Construction ---------------------------------------------------------------------

namespace {

// Gives the Trash outcome the shape the deleter expects: no value means the item moved.
std::optional<FileError> moveToTrash(const fs::path& item) {
    return FileDeleter::trashFailure(Trash::moveToTrash(item));
}

// Every entry of a folder, hidden ones included, in listing order.
FileDeleter::Listing allContents(const fs::path& folder) {
    FileDeleter::Listing listing;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) listing.entries.push_back(it->path());
    if (error) {
        // A listing that broke off halfway is dropped whole, so a caller never acts on part of a
        // folder.
        listing.entries.clear();
        listing.error = FileError::posix(error.value(), error.message());
    }
    return listing;
}

// Uses lstat, so a link to a folder is not a real folder, and neither is a path that cannot be
// read.
bool isRealFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileDeleter::Collaborators FileDeleter::Collaborators::live(const fs::path& home) {
    Collaborators live;
    live.simulatorRuntimeRemover = [](const std::string& identifier) {
        return SimulatorRemoval::removeSimulatorRuntime(
            identifier, SimulatorRemoval::liveSimctl, SimulatorRuntimes::mobileAssetRoot(),
            SimulatorRemoval::homeVolumeAvailableBytes, SimulatorRemoval::RuntimeWaits{});
    };
    live.simulatorDeviceRemover = [](const std::string& udid, const fs::path& folder) {
        return SimulatorRemoval::removeSimulatorDevice(
            udid, folder, SimulatorRemoval::liveSimctl,
            [](const fs::path& path) {
                std::error_code error;
                return fs::exists(path, error);
            },
            SimulatorRemoval::Seconds{0.5});
    };
    live.privilegedMover = PrivilegedUninstall::moveToTrash;
    // The rule is worked out when it is called, against the version file, the install history and
    // the clock of that moment, not those from construction.
    live.installLeftoverRule = [] {
        return MacOSInstallLeftovers::isLeftover(MacOSInstallLeftovers::root(),
                                                 MacOSInstallLeftovers::systemVersionFile(),
                                                 MacOSInstallLeftovers::installHistoryFile(), Clock::shared()->now());
    };
    live.home = home;
    live.trash = moveToTrash;
    // Folders that are emptied but kept are listed without their hidden entries, which therefore
    // stay in place.
    live.listContents = visibleContents;
    live.fullDiskAccessGranted = [] { return PermissionChecker().hasFullDiskAccess(); };
    live.safety = CacheSafetyRules::live();
    // The store is read on each call, so an exclusion added while a run is under way still counts
    // for the items that follow.
    live.exclusions = [] { return ScanExclusions{ExcludedPathsStore::allExcludedPaths()}; };
    live.eligibility = UserSelectedEligibility::live();
    live.appLocations = AppLocationRules::live();
    return live;
}

FileDeleter::FileDeleter() : FileDeleter(PlatformRoots::current().home) {}
FileDeleter::FileDeleter(const fs::path& home) : FileDeleter(Collaborators::live(home)) {}
FileDeleter::FileDeleter(Collaborators collaborators) : collaborators_(std::move(collaborators)) {}

// ---- Small static tests ---------------------------------------------------------------

std::optional<std::string> FileDeleter::coreSimulatorDeviceUDID(const fs::path& url) {
    return SimulatorRemoval::coreSimulatorDeviceUDID(url);
}

// True for what bypasses the Trash: a listed simulator runtime or a simulator device folder. The
// set must hold standardized paths, since the item is standardized before the lookup.
bool FileDeleter::removesDirectly(const fs::path& url, const PathSet& simulatorRuntimePaths) {
    return simulatorRuntimePaths.count(standardizedPath(url)) > 0 || coreSimulatorDeviceUDID(url).has_value();
}

bool FileDeleter::stillOnDisk(const fs::path& url) {
    return SimulatorRemoval::stillOnDisk(url);
}

FileDeleter::Listing FileDeleter::visibleContents(const fs::path& folder) {
    Listing listing;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names that begin with a dot are left out, unlike in allContents, which returns them too.
        if (!name.empty() && name.front() != '.') listing.entries.push_back(it->path());
    }
    if (error) {
        listing.entries.clear();
        listing.error = FileError::posix(error.value(), error.message());
    }
    return listing;
}

// Gives every entry a figure, zero when it is gone or could not be measured; moveEntries relies on
// this when it reads the sizes with at().
std::map<fs::path, std::int64_t> FileDeleter::contentsEntrySizes(const std::vector<fs::path>& entries) {
    std::map<fs::path, std::int64_t> sizes;
    std::vector<fs::path> folders;
    for (const auto& entry : entries) {
        // For anything but a folder the allocated space counts, not the length: st_blocks is in
        // units of 512 bytes, so 8 blocks make 4096 bytes.
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0) {
            sizes[entry] = 0;
        } else if (S_ISDIR(info.st_mode)) {
            folders.push_back(entry);
        } else {
            // A link counts as itself, never as what it points to.
            sizes[entry] = static_cast<std::int64_t>(info.st_blocks) * 512;
        }
    }
    if (!folders.empty()) {
        // Folders are measured together in one call rather than one by one.
        const auto measured = FolderSizing::directorySizes(folders, FolderSizing::Split::fixed, false);
        for (const auto& folder : folders) {
            // The measured sizes are keyed by standardized path, while the returned map keeps the
            // entry as it was passed in.
            const auto found = measured.find(standardizedPath(folder));
            sizes[folder] = found == measured.end() ? 0 : found->second;
        }
    }
    return sizes;
}

// ---- The cache pass --------------------------------------------------------------------

std::optional<FileError> FileDeleter::trashFailure(const TrashOutcome& outcome) {
    if (outcome.moved()) return std::nullopt;
    auto error = FileError::posix(outcome.error->code, outcome.error->description);
    // Carried over by hand, because the posix factory gets only the code and the text;
    // recordDeletionFailure reports it for a denied permission.
    error.refusedBy = outcome.error->refusedBy;
    return error;
}

// Sorts an error into one of two lists: without a reason the item counts as already gone,
// otherwise it is a failure. Neither outcome credits any bytes.
void FileDeleter::recordDeletionFailure(Run& run, const std::string& path, const FileError& error,
                                        const std::optional<std::string>& displayName, std::int64_t sizeBytes,
                                        DeletionRoute route) const {
    // The access probe is passed as a function, so it runs only if the reason depends on it, and
    // the run keeps the answer for later failures.
    const auto reason = resolvedCleanFailureReason(error, path, [&] { return run.fullDiskAccess(); });
    if (!reason) {
        logf("deletion", "item already gone, skipping {}", path);
        run.alreadyGonePaths.push_back(path);
        return;
    }
    logf("deletion", "failed to delete {} \u2014 {}", path, error.description);
    run.failedItems.push_back(
        FailedDeletionItem::make(path, displayName, *reason, sizeBytes, route,
                                 *reason == CleanFailureReason::permissionDenied ? error.refusedBy : std::string()));
}

// The keys of all three maps must be standardized paths, since each item is standardized before it
// is looked up. Results carry the path as the caller wrote it, while checks and moves use the
// standardized one.
DeletionReport FileDeleter::deleteItems(const std::vector<fs::path>& urls, const NameMap& pathToDisplayName,
                                        const SizeMap& pathToExpectedSizeBytes,
                                        const NameMap& simulatorRuntimeIDsByPath,
                                        const DeletionProgressHandler& onProgress) const {
    const auto& c = collaborators_;
    // Capacity is that of the user's own home volume, whoever the deleter is for.
    const fs::path fileManagerHome = PlatformRoots::current().home;
    Run run(c.fullDiskAccessGranted);
    // Has to be read before the first removal; finish reads the same volume again afterwards, and
    // the two figures frame the run.
    run.capacityBefore = VolumeCapacityReader::read(fileManagerHome);
    const auto send = [&](DeletionProgressEvent event) {
        if (onProgress) onProgress(event);
    };
    const auto skip = [&](const fs::path& url, const std::optional<std::string>& name, std::string reason,
                          bool visible) {
        run.skippedItems.push_back(
            SkippedDeletionItem::make(url.string(), name, std::move(reason), visible, DeletionRoute::cache()));
    };

    // Filled during the loop and moved after it, so the privileged mover is asked once for the
    // whole set.
    std::vector<fs::path> installLeftovers;
    const auto handle = [&](const fs::path& url) {
        const std::string lookupPath = standardizedPath(url);
        // What was checked is what moves: the standardized path, never the
        // spelling the caller happened to pass.
        const fs::path checked(lookupPath);
        const auto name = lookup(pathToDisplayName, lookupPath);
        // Progress needs some name to show and falls back to one made from the path; the report
        // keeps the name optional.
        const std::string shownName = name ? *name : fallbackDisplayName(url.string());

        // Comes before every route, so a fully excluded item reaches no remover. An item that only
        // holds an excluded path goes on: a staged install entry is then skipped, while an
        // ordinary folder is cleaned around it.
        const auto reach = exclusionReach(currentExclusions(), lookupPath);
        if (reach == ExclusionReach::excluded) {
            skip(url, name, SkippedDeletionItem::excludedByUser, false);
            return;
        }

        // Such an entry is either gathered or skipped, and never reaches the ordinary Trash move
        // below. It is not cleaned around an excluded path inside it; it stays whole.
        if (c.safety.isInstallLeftoverEntry(lookupPath)) {
            if (reach == ExclusionReach::holdsExcluded)
                skip(url, name, SkippedDeletionItem::excludedByUser, false);
            else if (!c.safety.isOfferedForCleanup(checked) ||
                     c.safety.evaluate(checked) != DeletionSafetyDecision::allowed)
                skip(url, name, SkippedDeletionItem::skippedForSafety, true);
            else
                installLeftovers.push_back(url);
            return;
        }

        // Runtimes are recognized by the caller's map and leave before the offer and policy
        // checks, so here it is the remover that can refuse.
        if (const auto runtime = lookup(simulatorRuntimeIDsByPath, lookupPath)) {
            send(DeletionProgressEvent::itemStarted(shownName));
            const std::int64_t listed = lookup(pathToExpectedSizeBytes, lookupPath).value_or(0);
            const auto removal = c.simulatorRuntimeRemover(*runtime);
            switch (removal.kind) {
            case SimulatorRuntimeRemoval::Kind::removed: {
                const auto credited =
                    runtimeRemovedBytes(listed, removal.freed, removal.download, removal.isLegacyImage);
                // The credit can differ from the listed size. With 7000 bytes listed, a settled
                // gain of 5000 credits 5000, and a gain below the noise floor credits 0. An
                // unknown gain credits 7000 only if the download was not kept and the image is not
                // a legacy one.
                run.bytesRemovedDirectly += credited;
                // The final false marks an item removed directly; moves to the Trash pass true.
                run.deletedItems.push_back(DeletedItem::make(url.string(), credited, name, false));
                if (removal.download.kind == RuntimeDownloadAfterRemoval::Kind::kept)
                    run.keptRuntimeDownloads.push_back(KeptRuntimeDownload{shownName, removal.download.bytes});
                send(DeletionProgressEvent::itemFinished(credited));
                break;
            }
            case SimulatorRuntimeRemoval::Kind::refused:
                // A refusal is reported as a visible skip, not as a failure, and leaves the totals
                // alone.
                logMessage("local.vantorel.app", "simulators",
                           fmt::format("Skipped simulator runtime {}: {}", *runtime, removal.text));
                skip(url, name, SkippedDeletionItem::skippedForSafety, true);
                break;
            case SimulatorRuntimeRemoval::Kind::failed:
                logf("deletion", "failed to delete simulator runtime {} \u2014 {}", *runtime, removal.text);
                run.failedItems.push_back(FailedDeletionItem::make(url.string(), name, CleanFailureReason::unknown,
                                                                   listed, DeletionRoute::cache()));
                break;
            }
            return;
        }

        if (!c.safety.isOfferedForCleanup(checked)) {
            skip(url, name, SkippedDeletionItem::skippedForSafety, true);
            return;
        }
        // The policy supplies both the reason and whether the user sees the skip; the general
        // safety reason stands in when it has none.
        if (const auto decision = c.safety.evaluate(checked); decision != DeletionSafetyDecision::allowed) {
            skip(url, name, DeletionSafetyPolicy::skipReason(decision).value_or(SkippedDeletionItem::skippedForSafety),
                 DeletionSafetyPolicy::isUserVisibleSkip(decision));
            return;
        }
        if (!c.safety.agentLeftoverMayProceed(checked, fileManagerHome)) {
            skip(url, name, SkippedDeletionItem::skippedForSafety, true);
            return;
        }

        // Sent only once the checks above have passed. An item can still be skipped, fail or prove
        // to be gone after this, and then no itemFinished follows.
        send(DeletionProgressEvent::itemStarted(shownName));

        // This route uses the collaborator's listing. Exclusions inside the folder are handled
        // entry by entry in moveEntries, so the folder need not be tested for them here.
        if (c.safety.shouldDeleteContentsOnly(checked)) {
            cleanContents(run, url, c.listContents(checked), lookupPath, name, pathToExpectedSizeBytes, onProgress);
            return;
        }

        if (const auto udid = coreSimulatorDeviceUDID(checked)) {
            // Must be settled before the remover runs, because afterwards there is no folder left
            // to measure.
            const std::int64_t size = expectedOrMeasuredSize(pathToExpectedSizeBytes, lookupPath);
            const auto removal = c.simulatorDeviceRemover(*udid, checked);
            if (removal.kind == SimulatorDeviceRemoval::Kind::removed) {
                run.bytesRemovedDirectly = ByteCount::sum(run.bytesRemovedDirectly, size);
                run.deletedItems.push_back(DeletedItem::make(url.string(), size, name, false));
                send(DeletionProgressEvent::itemFinished(size));
            } else {
                // A failed device removal keeps its size in the failure entry and adds nothing to
                // the bytes removed.
                logMessage("local.vantorel.app", "simulators",
                           fmt::format("simctl could not delete simulator {}: {}", *udid, removal.detail));
                run.failedItems.push_back(
                    FailedDeletionItem::make(url.string(), name, removal.reason, size, DeletionRoute::cache()));
            }
            return;
        }

        // Asked again right before the move: measuring may have taken a while.
        if (!c.safety.isOfferedForCleanup(checked)) {
            skip(url, name, SkippedDeletionItem::skippedForSafety, true);
            return;
        }
        // The user's exclusions as they stand now, wherever in the item they
        // lie: a folder holding one is cleaned around it.
        const auto reachNow = exclusionReach(currentExclusions(), lookupPath);
        // Hidden entries are included here, because moving the folder whole would have taken them
        // as well. A link is not entered; it falls through to the skip below.
        if (reachNow == ExclusionReach::holdsExcluded && isRealFolder(checked)) {
            cleanContents(run, url, allContents(checked), lookupPath, name, pathToExpectedSizeBytes, onProgress);
            return;
        }
        // Reached when the item itself has become excluded since the first check, or when it is
        // not a real folder but leads to an excluded path.
        if (reachNow != ExclusionReach::none) {
            skip(url, name, SkippedDeletionItem::excludedByUser, false);
            return;
        }
        // A folder another cleanup emptied since the scan, or an item gone,
        // has nothing to move: moving its empty shell would credit the
        // scan's figure for bytes already in the Trash.
        if (DiskChangeMeasure::holdsNothing(checked)) {
            logf("deletion", "item already gone, skipping {}", url.string());
            run.alreadyGonePaths.push_back(url.string());
            return;
        }
        // Measured before the move, while the content is still there. If the scan saw 10 GB and
        // the folder now holds 2 GB, 2 GB are credited.
        const std::int64_t size = sizeAtTheMove(pathToExpectedSizeBytes, lookupPath);

        // A value here is an error; an empty result means the item is in the Trash and may be
        // credited.
        if (const auto error = c.trash(checked)) {
            recordDeletionFailure(run, url.string(), *error, name, size, DeletionRoute::cache());
        } else {
            run.bytesMovedToTrash = ByteCount::sum(run.bytesMovedToTrash, size);
            run.deletedItems.push_back(DeletedItem::make(url.string(), size, name, true));
            send(DeletionProgressEvent::itemFinished(size));
        }
    };
    for (const auto& url : urls) {
        // A collaborator that throws costs its item, never the run.
        try {
            handle(url);
        } catch (const std::exception& error) {
            // The entry is added to the failures and the loop goes on with the next item; whatever
            // the item had already recorded in the run stays.
            run.recordUnexpectedFailure(url, pathToDisplayName, pathToExpectedSizeBytes, DeletionRoute::cache(), error);
        }
    }

    if (!installLeftovers.empty())
        moveInstallLeftovers(run, installLeftovers, pathToDisplayName, pathToExpectedSizeBytes, onProgress);

    // Nothing may be added to the run after this, since finish moves its lists into the report.
    return run.finish(fileManagerHome);
}

// Without an exclusions function nothing is excluded.
ScanExclusions FileDeleter::currentExclusions() const {
    return collaborators_.exclusions ? collaborators_.exclusions() : ScanExclusions{};
}

// Empties a folder and leaves the folder itself in place. However many entries move, the report
// gets one deleted item for the folder, with their summed bytes.
void FileDeleter::cleanContents(Run& run, const fs::path& url, const Listing& listing, const std::string& lookupPath,
                                const std::optional<std::string>& name, const SizeMap& pathToExpectedSizeBytes,
                                const DeletionProgressHandler& onProgress) const {
    // An unreadable folder is not measured either: the failure carries the size the caller knew,
    // or 0.
    if (listing.error) {
        recordDeletionFailure(run, url.string(), *listing.error, name,
                              lookup(pathToExpectedSizeBytes, lookupPath).value_or(0), DeletionRoute::cache());
        return;
    }
    // Nothing to move is recorded as already gone, not as a deletion of zero bytes.
    if (listing.entries.empty()) {
        run.alreadyGonePaths.push_back(url.string());
        return;
    }
    const auto moved = moveEntries(run, listing.entries, onProgress);
    // If nothing moved, the folder is not listed as deleted; moveEntries has already recorded the
    // skips and failures of its entries.
    if (!moved.any) return;
    // The only place where these bytes join the run's total. moveEntries just returns its sum, and
    // adding it there as well would count nested folders twice.
    run.bytesMovedToTrash = ByteCount::sum(run.bytesMovedToTrash, moved.bytes);
    run.deletedItems.push_back(DeletedItem::make(url.string(), moved.bytes, name, true));
    // The folder's bytes were already counted entry by entry.
    if (onProgress) onProgress(DeletionProgressEvent::itemFinished(0));
}

// Each offered entry moves on its own. An excluded entry stays and is
// reported as such; a real folder holding an excluded path is entered and
// cleaned around it the same way (a link is never entered).
FileDeleter::MovedEntries FileDeleter::moveEntries(Run& run, const std::vector<fs::path>& entries,
                                                   const DeletionProgressHandler& onProgress) const {
    const auto& c = collaborators_;
    // Read once for all entries of this folder; a nested folder reads them again when it is
    // entered.
    const auto exclusions = currentExclusions();
    // Whether anything moved is kept apart from the bytes, because an entry of size 0 can move
    // too.
    MovedEntries moved;
    std::vector<fs::path> movable;
    for (const auto& entry : entries) {
        const auto reach = exclusionReach(exclusions, standardizedPath(entry));
        if (reach == ExclusionReach::holdsExcluded && isRealFolder(entry)) {
            const auto listing = allContents(entry);
            if (listing.error) {
                // A nested folder that cannot be listed fails with size 0 and does not stop its
                // siblings.
                recordDeletionFailure(run, entry.string(), *listing.error, entry.filename().string(), 0,
                                      DeletionRoute::cache());
                continue;
            }
            // The nested folder stays and only its entries move, before any entry gathered at this
            // level. If it holds an excluded file and one of 50 bytes, and a sibling has 100, the
            // 50 move first and the sum ends at 150.
            const auto inner = moveEntries(run, listing.entries, onProgress);
            moved.bytes = ByteCount::sum(moved.bytes, inner.bytes);
            moved.any = moved.any || inner.any;
        } else if (reach != ExclusionReach::none) {
            run.skippedItems.push_back(SkippedDeletionItem::make(entry.string(), entry.filename().string(),
                                                                 SkippedDeletionItem::excludedByUser, false,
                                                                 DeletionRoute::cache()));
        } else if (c.safety.isOfferedForCleanup(entry)) {
            // An entry that is not offered for cleanup stays where it is and leaves no record in
            // the run.
            movable.push_back(entry);
        }
    }
    // Sizes are taken for the whole batch before the first move, as a moved entry could no longer
    // be measured at its old path.
    const auto sizes = contentsEntrySizes(movable);
    for (const auto& entry : movable) {
        const std::int64_t size = sizes.at(entry);
        if (const auto error = c.trash(entry)) {
            // One failed entry costs only itself; the rest still move, and its bytes stay out of
            // the sum.
            recordDeletionFailure(run, entry.string(), *error, entry.filename().string(), size, DeletionRoute::cache());
            continue;
        }
        moved.bytes = ByteCount::sum(moved.bytes, size);
        moved.any = true;
        // Bytes are announced as they move, which is why cleanContents closes the folder with a
        // finish of 0.
        if (onProgress) onProgress(DeletionProgressEvent::bytesMoved(size));
    }
    return moved;
}

// Hands the gathered entries to the privileged mover as one group. The list must not be empty,
// because its first entry names the progress line; deleteItems calls this only when something was
// gathered.
void FileDeleter::moveInstallLeftovers(Run& run, const std::vector<fs::path>& leftovers,
                                       const NameMap& pathToDisplayName, const SizeMap& pathToExpectedSizeBytes,
                                       const DeletionProgressHandler& onProgress) const {
    const auto& c = collaborators_;
    auto nameOf = [&](const fs::path& url) {
        return lookup(pathToDisplayName, standardizedPath(url)).value_or(fallbackDisplayName(url.string()));
    };
    // Asked once for the whole group: if the rule says no, every entry is skipped visibly and the
    // mover is not called.
    if (!c.installLeftoverRule()) {
        for (const auto& url : leftovers)
            run.skippedItems.push_back(SkippedDeletionItem::make(
                url.string(), nameOf(url), SkippedDeletionItem::skippedForSafety, true, DeletionRoute::cache()));
        return;
    }
    // One progress line stands for the whole staged install.
    if (onProgress) onProgress(DeletionProgressEvent::itemStarted(nameOf(leftovers.front())));

    // Each entry is first entered as a failure with an unknown reason. The collected ids tell
    // foldPrivilegedResult which failures in the run belong to this move.
    std::set<std::string> candidateIDs;
    for (const auto& url : leftovers) {
        // Fixed before the mover is asked, while the entry is still in place and can be measured
        // if the caller knew no size.
        const std::int64_t size = expectedOrMeasuredSize(pathToExpectedSizeBytes, standardizedPath(url));
        auto failure = FailedDeletionItem::make(url.string(), nameOf(url), CleanFailureReason::unknown, size,
                                                DeletionRoute::cache());
        candidateIDs.insert(failure.id);
        run.failedItems.push_back(std::move(failure));
    }
    // A mover that throws comes back as an unavailable result. This matters because the call runs
    // outside the per-item try in deleteItems, where an exception would end the run without a
    // report.
    const auto answer = askPrivilegedMover(c.privilegedMover, leftovers);
    foldPrivilegedResult(answer, candidateIDs, run, pathToDisplayName, onProgress);
}

}  // namespace vantorel
