/*
 * Turns a user's choice of large files into a confirmed removal and then brings the list,
 * selection, duplicate sets and history into line with what left the disk. Cloud and duplicate
 * requests are parked as a pending value, which the matching confirm coroutine takes, clears and
 * acts on. Disk work runs off the main thread on copied values, and the store is touched again
 * only after a QPointer shows it still exists. Trash runs meet in runUserSelectedDeletion, while
 * large-file rows leave through removeClearedLargeFileRows. A run must be claimed before the
 * deleting flag is raised.
 */
#include "Services/Store/KestroStore.h"

#include <algorithm>

#include "Models/LargeFileCategoryFilter.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// Large files to the Trash, local copies of cloud files evicted, extra
// duplicate copies removed, and the large-file rows that leave the lists
// afterwards (orphan rows leave theirs in KestroStoreOrphanCleanup.cpp).
namespace vantorel {

namespace {

// Stands in for the remover's report when the worker gave no answer. With nothing under removed,
// confirmRemoveDownloads takes no row off the list and writes no history. Paths are standardized
// because the caller compares them with row ids.
ICloudDownloadReport everyFileSkipped(const std::vector<std::filesystem::path>& urls, const char* reason) {
    ICloudDownloadReport report;
    report.id = makeUuidString();
    report.date = CleaningFlow::now();
    for (const auto& url : urls) report.skipped.push_back({standardizedPath(url), reason});
    return report;
}

}  // namespace

// ---- Selection helpers ----------------------------------------------------------

std::vector<LargeFile> KestroStore::selectedLargeFiles() const {
    // The result follows the list's order, not the order in which rows were ticked, and holds
    // copies, so callers can filter it or keep it after the list changes.
    std::vector<LargeFile> selected;
    const auto& files = largeFiles();
    if (largeFileSelection_->isEmpty()) return selected;
    for (std::size_t row = 0; row < files.size(); ++row)
        if (largeFileSelection_->isRowSelected(row)) selected.push_back(files[row]);
    return selected;
}

std::vector<LargeFile> KestroStore::selectedTrashableLargeFiles() const {
    auto files = selectedLargeFiles();
    std::erase_if(files, [](const LargeFile& file) { return !file.canMoveToTrash; });
    return files;
}

// Sums the rows confirmLargeFileDeletion would pass on. Excluded paths are dropped later, in
// performLargeFileDeletion, so a run can cover fewer bytes than this figure.
qint64 KestroStore::selectedLargeFileBytes() const {
    qint64 total = 0;
    for (const auto& file : selectedTrashableLargeFiles()) total += file.sizeBytes;
    return total;
}

// Tests a different flag from selectedTrashableLargeFiles, independently of it, so one row may
// appear in both results.
std::vector<LargeFile> KestroStore::selectedRemovableDownloads() const {
    auto files = selectedLargeFiles();
    std::erase_if(files, [](const LargeFile& file) { return !file.canRemoveDownload; });
    return files;
}

bool KestroStore::hasRemovableDownloads() const {
    return largeFiles().anyRemovableDownload();
}

std::vector<DuplicateGroup> KestroStore::duplicateGroupsFullyConsumedBySelection() const {
    std::vector<DuplicateGroup> groups;
    const auto& selection = *largeFileSelection_;
    if (selection.isEmpty()) return groups;
    // A group counts when no copy of it would be left unselected: with copies a, b and c,
    // selecting a and b does not report it, and adding c does.
    for (const auto& group : largeFileDuplicates_->index().groups())
        if (std::all_of(group.fileIDs.begin(), group.fileIDs.end(),
                        [&](const auto& id) { return selection.contains(id); }))
            groups.push_back(group);
    return groups;
}

void KestroStore::setLargeFileSelected(const std::string& id, bool isSelected) {
    const std::string_view view = id;
    largeFileSelection_->changeIds(isSelected, std::span(&view, 1));
}

void KestroStore::setAllLargeFilesSelected(bool isSelected, const std::vector<std::string>& ids) {
    // The views borrow their text from ids, so they are good only while that vector is alive and
    // unchanged.
    const std::vector<std::string_view> views(ids.begin(), ids.end());
    largeFileSelection_->changeIds(isSelected, views);
}

void KestroStore::setLargeFileIDsSelected(bool isSelected, std::span<const std::string_view> ids) {
    largeFileSelection_->changeIds(isSelected, ids);
}

void KestroStore::setLargeFileRowsSelected(bool isSelected, std::span<const int> rows) {
    // Rows are positions in the current list. They shift when rows are merged in or erased, so
    // positions gathered before such a change name other files; ids do not have this problem.
    largeFileSelection_->changeRows(isSelected, rows);
}

// ---- Cloud downloads ------------------------------------------------------------

void KestroStore::requestRemoveDownloads(const std::optional<LargeFile>& file) {
    // A single file that cannot give up its download is ignored without a request. The false at
    // the end marks a request that did not come from the selection, so the confirm step leaves its
    // count of still selected rows at zero.
    if (file) {
        if (!file->canRemoveDownload) return;
        setPendingRemoveDownload(RemoveDownloadRequest{makeUuidString(), {*file}, 0, 0, false});
        return;
    }
    // Splits the selection three ways. Of five rows, two removable, one synced but not removable
    // and two purely local give two files, notReadyCount 1 and localOnlyCount 2.
    RemoveDownloadRequest request{makeUuidString(), {}, 0, 0, true};
    for (const auto& selected : selectedLargeFiles()) {
        if (selected.canRemoveDownload)
            request.files.push_back(selected);
        else if (selected.syncsWithICloud)
            ++request.notReadyCount;
        else
            ++request.localOnlyCount;
    }
    // The two counts only accompany removable files; without at least one such file no request is
    // raised.
    if (request.files.empty()) return;
    setPendingRemoveDownload(std::move(request));
}

QCoro::Task<> KestroStore::confirmRemoveDownloads() {
    auto request = pendingRemoveDownload();
    if (!request) co_return;
    // The local copy carries the request from here on. Clearing the pending value before any work
    // means a second confirmation finds nothing and returns.
    setPendingRemoveDownload(std::nullopt);
    std::vector<LargeFile> files;
    // Exclusions are checked now because the user may have excluded a path after the request was
    // made.
    for (const auto& file : request->files)
        if (!isExcludedByUser(file.path)) files.push_back(file);
    if (files.empty()) co_return;
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files) urls.push_back(file.path);
    if (!claimConfirmedCleanOrExplain()) co_return;
    setIsDeleting(true);
    setErrorMessage(std::nullopt);

    QPointer<KestroStore> alive(this);
    auto remover = cleaning_.downloadRemover;
    // The worker gets its own copies of the remover and the paths, so it does not reach into the
    // store, which may be destroyed while it runs.
    auto run = CleaningFlow::offMainThread([remover, urls] { return remover->removeDownloads(urls); });
    auto answer = co_await std::move(run);
    if (!alive) co_return;
    // A remover that broke its promise not to throw removed nothing we know of.
    const auto report = answer ? *answer : everyFileSkipped(urls, "The downloaded copy could not be removed.");

    std::set<std::string> removed;
    for (const auto& entry : report.removed) removed.insert(standardizedPath(entry.path));
    // Rows are collected first and erased afterwards, since erasing changes the very list this
    // loop walks. Matching relies on row ids being standardized paths.
    std::vector<LargeFile> cleared;
    for (const auto& row : largeFiles())
        if (removed.contains(row.id)) cleared.push_back(row);
    if (!cleared.empty()) removeClearedLargeFileRows(cleared);
    if (!report.removed.empty())
        (cleaning_.history ? *cleaning_.history : CleanupHistoryStore::shared()).appendICloudDownloadRemoval(report);

    // Counts what is still ticked for reasons other than a skip. If five were selected, two were
    // removed, one was skipped and two are local only, the removed ones have already left the
    // selection, the skipped one is passed over, and the result is 2.
    int stillSelected = 0;
    if (request->fromSelection) {
        std::set<std::string> skipped;
        for (const auto& entry : report.skipped) skipped.insert(standardizedPath(entry.path));
        for (const auto& id : largeFileSelection_->ids())
            if (!skipped.contains(id)) ++stillSelected;
    }
    setRemoveDownloadResult(RemoveDownloadResult{report, stillSelected});
    setIsDeleting(false);
}

// ---- Duplicates -----------------------------------------------------------------

void KestroStore::requestDuplicateCleanup(const std::string& searchQuery) {
    // The sets the duplicates chip shows for this search, each whole.
    DuplicateCleanupRequest request;
    // Member indices are positions in the list as it stands, so they are resolved into copies of
    // the rows at once.
    for (const auto& section :
         LargeFileCategoryFilter::duplicateSections(largeFiles(), searchQuery, largeFileDuplicates_->index())) {
        std::vector<LargeFile> copies;
        for (const int index : section.memberIndices) copies.push_back(largeFiles()[index]);
        auto keeper = suggestedDuplicateKeeper_ ? suggestedDuplicateKeeper_(copies) : std::nullopt;
        // Without a suggestion the first copy is kept, which needs a section with at least one
        // member. The id is taken before the copies are moved into the request.
        const std::string keeperID = keeper.value_or(copies.front().id);
        request.sets.push_back({section.groupID, std::move(copies), keeperID});
    }
    if (!request.sets.empty()) setPendingDuplicateCleanup(std::move(request));
}

QCoro::Task<> KestroStore::confirmDuplicateCleanup(std::map<std::string, std::string> keeperByGroupID) {
    auto request = pendingDuplicateCleanup();
    if (!request) co_return;
    setPendingDuplicateCleanup(std::nullopt);
    // A keeper that is not one of the set's copies falls back to the
    // suggested one; a set with no keeper among its copies is left whole.
    auto chosen = CleaningRules::duplicateTargets(request->sets, keeperByGroupID);
    if (chosen.targets.empty()) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;

    // The sets were found some time ago: a keeper deleted or an extra copy
    // edited since would turn "an extra copy" into the last one. Every set
    // is read again before anything of it moves, and no other cleanup
    // starts while the files are read.
    setIsDeleting(true);
    QPointer<KestroStore> alive(this);
    // Each check is later matched to its removal by position, so the order of chosen.removals must
    // not change between here and the loop below.
    auto sets = CleaningRules::duplicateRecheckSets(chosen.removals);
    auto reading = CleaningFlow::offMainThread([sets] { return DuplicateFileDetector().recheck(sets); });
    const auto checks = co_await std::move(reading);
    if (!alive) co_return;
    // The flag covered the reading only; performLargeFileDeletion makes its own claim, and the run
    // raises the flag again.
    setIsDeleting(false);
    // A re-check that broke its promise not to throw vouches for nothing.
    auto rechecked =
        CleaningRules::recheckedDuplicateTargets(chosen.removals, checks.value_or(std::vector<DuplicateRecheck>{}));
    // A keeper that is gone is no row any more: left listed, its copies
    // would still count it as another copy.
    std::vector<LargeFile> goneKeepers;
    // When the reading failed, no keeper is taken to be gone. The double bound also copes with a
    // short answer: three removals and two checks look at the first two only.
    if (checks)
        for (std::size_t k = 0; k < checks->size() && k < chosen.removals.size(); ++k)
            if (!(*checks)[k].keeperExists) goneKeepers.push_back(chosen.removals[k].keeper);
    if (!goneKeepers.empty()) removeClearedLargeFileRows(goneKeepers);
    co_await performLargeFileDeletion(std::move(rechecked.targets), std::move(rechecked.skipped));
}

// ---- Large files to the Trash -------------------------------------------------------

QCoro::Task<> KestroStore::confirmLargeFileDeletion() {
    setShowLargeFileDeletionSheet(false);
    co_await performLargeFileDeletion(selectedTrashableLargeFiles());
}

QCoro::Task<> KestroStore::performLargeFileDeletion(std::vector<LargeFile> targets,
                                                    std::vector<SkippedDeletionItem> skippedBeforehand) {
    // The last filter before a run, shared by the selection and the duplicate path, whose targets
    // were not tested for exclusions here before.
    std::erase_if(targets,
                  [this](const LargeFile& file) { return !file.canMoveToTrash || isExcludedByUser(file.path); });
    // Skips alone still make a run, so the user learns what stayed and why.
    if (targets.empty() && skippedBeforehand.empty()) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;

    UserSelectedDeletion request;
    request.skippedBeforehand = std::move(skippedBeforehand);
    for (const auto& row : targets) {
        for (const auto& url : row.componentPaths) {
            request.urls.push_back(url);
            request.names[url.string()] = row.displayName();
            if (row.kind && std::holds_alternative<LargeFileKinds::AIModel>(*row.kind))
                request.aiModelPaths.insert(url.string());
        }
        // A row's size covers all its components, so it is recorded per path only when there is
        // one. A 12 GB model in three parts adds 12 GB to the total once and leaves no entry in
        // sizes.
        if (row.componentPaths.size() == 1) request.sizes[row.componentPaths.front().string()] = row.sizeBytes;
        request.totalBytes += row.sizeBytes;
    }
    request.source = CleanupSource::largeFiles;
    // The raw this is usable because runUserSelectedDeletion calls this after its alive check. A
    // row with several components stays listed until isFullyRemoved accepts the deleted set.
    request.removeRows = [this, targets](const std::set<std::string>& deleted) {
        std::vector<LargeFile> gone;
        for (const auto& row : targets)
            if (row.isFullyRemoved(deleted)) gone.push_back(row);
        if (!gone.empty()) removeClearedLargeFileRows(gone);
    };
    request.failureMessage = localized("Unable to delete the selected files. Please try again.");
    co_await runUserSelectedDeletion(std::move(request));
}

QCoro::Task<> KestroStore::runUserSelectedDeletion(UserSelectedDeletion request) {
    // The buffer is shared between the worker, which feeds it, and the poller, which reads it for
    // the session.
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    auto session = std::make_shared<DeletionSession>(request.totalBytes, static_cast<int>(request.urls.size()),
                                                     CleaningFlow::now());
    setManualDeletionSession(session);
    auto poller = session->pollProgress(buffer);
    setIsDeleting(true);
    setErrorMessage(std::nullopt);
    const auto start = CleaningFlow::now();

    QPointer<KestroStore> alive(this);
    auto deleter = cleaningDeleter();
    auto progress = DeletionProgressBuffer::feeding(buffer);
    // The request is copied into the worker, as its callbacks, source and earlier skips are still
    // needed here after the wait.
    auto run = CleaningFlow::offMainThread([deleter, request, progress] {
        // What apps left behind answers to the uninstaller's guard: the rule
        // of large files would refuse every such folder.
        if (request.source == CleanupSource::leftovers)
            return deleter->deleteUninstallItems(request.urls, request.names, request.sizes,
                                                 request.privilegedEligiblePaths, {}, progress);
        return deleter->deleteUserSelectedFiles(request.urls, request.names, request.sizes, request.aiModelPaths,
                                                request.privilegedEligiblePaths, progress);
    });
    auto report = co_await std::move(run);
    if (!alive) co_return;

    // No report means no result to count: rows, totals and history stay as they are, and the
    // caller's hook runs while the session is still set.
    if (!report) {
        if (request.beforeFailureCloses) request.beforeFailureCloses();
        setManualDeletionSession(nullptr);
        setErrorMessage(request.failureMessage);
        setIsDeleting(false);
        poller.reset();
        co_return;
    }
    // Earlier skips join before the report is stored, so the stored report, the session's failures
    // and the history entry are built from the same items.
    report->skippedItems.insert(report->skippedItems.end(), request.skippedBeforehand.begin(),
                                request.skippedBeforehand.end());
    const double elapsed = CleaningFlow::secondsSince(start);
    incrementMovedToTrashTotal(report->bytesMovedToTrash);
    setLastDeletionReport(*report);
    std::set<std::string> deleted;
    for (const auto& item : report->deletedItems) deleted.insert(standardizedPath(item.path));
    if (request.removeRows) request.removeRows(deleted);
    // Every other list learns of the move the same way: what held a moved
    // file is measured again, what lay inside a moved folder goes.
    applyDiskChange(DiskChange{deleted, {}});
    // Polling stops before the final figures go into the session.
    poller->cancel();
    session->completeRun(report->bytesMovedToTrash,
                         session->startedAt() ? CleaningFlow::secondsSince(*session->startedAt()) : elapsed,
                         report->userVisibleFailures(), report->movedToTrashCount(), 0);
    if (!report->ownershipWarningPaths.empty()) session->noteTrashOwnershipWarning();
    if (const auto gone = report->alreadyGoneNote()) session->addNote(*gone);
    recordCleanup(*report, CleanupTrigger::manual, request.source, true);
    setIsDeleting(false);
    poller.reset();
}

// ---- Rows that leave the lists ------------------------------------------------------

void KestroStore::removeUserSelectedRows(const std::set<std::string>& deletedPaths) {
    // An injected check takes precedence over the real disk lookup.
    auto exists = cleaning_.fileExists;
    if (!exists) exists = [](const std::filesystem::path& path) { return FileDeleter::stillOnDisk(path); };
    auto cleared = CleaningRules::clearedLargeFiles(largeFiles(), deletedPaths, exists);
    if (!cleared.empty()) removeClearedLargeFileRows(cleared);
    removeOrphanLeftoverRows(deletedPaths);
}

// Works by id, so the rows passed in may be older copies. The ids leave the list, then the
// selection, then the duplicate sets, so none of the three keeps naming a file that is no longer
// listed.
void KestroStore::removeClearedLargeFileRows(const std::vector<LargeFile>& rows) {
    IDSet ids;
    for (const auto& row : rows) ids.insert(row.id);
    // Published even when no row left, as the assignment it replaces was.
    eraseLargeFilesWithIDs(ids, true);
    const std::vector<std::string_view> gone(ids.begin(), ids.end());
    largeFileSelection_->changeIds(false, gone);
    largeFileDuplicates_->removeFiles(ids);
    std::vector<std::string> removedIDs(ids.begin(), ids.end());
    // A handler, when set, takes the place of the scan record adjustment; the two do not both run.
    if (largeFileRowsRemoved_)
        largeFileRowsRemoved_(removedIDs);
    else
        adjustLargeFileScanRecord(removedIDs);
}

}  // namespace vantorel
