#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Models/LargeFileDuplicates.h"
#include "Services/Cleaning/CleaningRules.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "Services/History/CleanupLedger.h"
#include "Services/LargeFiles/ICloudDownloadRemover.h"

// What the cleaning flows need of the deleter and of subsystems that come
// later (scheduled-cleaning notifications, the cloud-download remover, the
// uninstall retries, the rescan before a scheduled clean). Each is an
// interface or a function so the flows are built and tested before, and
// independently of, those subsystems.
namespace vantorel {

class CleanupHistoryStore;
class CleanupLedgerStore;
class DeletionSession;
class DeletionProgressPoller;

// The deleter's three calls as the flows make them. They block and run off
// the main thread; a throw stands for the deleter's unexpected errors and
// cancellation and is caught on that thread.
class CleaningDeleter {
public:
    virtual ~CleaningDeleter() = default;
    virtual DeletionReport deleteItems(const std::vector<std::filesystem::path>& urls,
                                       const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                       const FileDeleter::NameMap& runtimeIDs,
                                       const DeletionProgressHandler& onProgress) = 0;
    virtual DeletionReport deleteUserSelectedFiles(const std::vector<std::filesystem::path>& urls,
                                                   const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                                   const FileDeleter::PathSet& aiModelPaths,
                                                   const FileDeleter::PathSet& privilegedEligiblePaths,
                                                   const DeletionProgressHandler& onProgress) = 0;
    virtual RetryOutcome retryDeleteItem(const std::filesystem::path& url, const std::string& displayName,
                                         int64_t expectedSizeBytes, DeletionRoute route,
                                         const std::optional<std::string>& runtimeID) = 0;
    // App bundles and leftovers of an uninstall: every path answers to the
    // uninstall guard alone; `privilegedBundlePaths` are bundles the
    // privileged helper may uninstall. The base hands them to the
    // user-selected pass above.
    virtual DeletionReport deleteUninstallItems(const std::vector<std::filesystem::path>& urls,
                                                const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                                const FileDeleter::PathSet& privilegedEligiblePaths,
                                                const FileDeleter::PathSet& privilegedBundlePaths,
                                                const DeletionProgressHandler& onProgress) {
        (void)privilegedBundlePaths;
        return deleteUserSelectedFiles(urls, names, sizes, {}, privilegedEligiblePaths, onProgress);
    }
};

// The store's file deleter behind the interface above.
std::shared_ptr<CleaningDeleter> cleaningDeleterOver(std::shared_ptr<FileDeleter> deleter);

// The user notifications of a scheduled clean.
class ScheduledCleanupNotifier {
public:
    virtual ~ScheduledCleanupNotifier() = default;
    virtual void notifyScheduledCleanFinished(int64_t bytesMovedToTrash, int deletedCount) = 0;
    virtual void notifyScheduledCleanFailed() = 0;
    virtual void notifyNothingEligible() = 0;
};

// Removes the local copies of cloud files and waits until they are gone;
// blocks, runs off the main thread, never throws.
class CloudDownloadRemover {
public:
    virtual ~CloudDownloadRemover() = default;
    virtual ICloudDownloadReport removeDownloads(const std::vector<std::filesystem::path>& urls) = 0;
};

// The remover of iCloud local copies behind that interface.
std::shared_ptr<CloudDownloadRemover> cloudDownloadRemoverOver(ICloudDownloadRemover::Options options);

// The retries that belong to the uninstall orchestration.
class UninstallRetryService {
public:
    virtual ~UninstallRetryService() = default;
    virtual QCoro::Task<std::optional<int64_t>> retryInstallLeftoverFailures(
        std::vector<CleanFailureItem> items, std::shared_ptr<DeletionSession> session) = 0;
    virtual QCoro::Task<std::optional<int64_t>> completeLockedUninstall(CleanFailureItem item,
                                                                        std::shared_ptr<DeletionSession> session) = 0;
    virtual QCoro::Task<bool> leftoverIsClaimedNow(std::filesystem::path url) = 0;
};

// The scans a scheduled clean runs first, under the scan queue's hold.
// Empty steps are the store's own: its queue hold, its general and developer
// scans, its safety refresh of the cache rows and its wait for project
// discovery.
struct SafeCleanupRescanSteps {
    using Step = std::function<QCoro::Task<>()>;
    std::function<QCoro::Task<>(Step body)> withScanQueueHeld;
    Step scanGeneral;
    Step scanDeveloper;
    std::function<QCoro::Task<>(int generation)> hydrateCacheSafetyMetadata;
    // Returns when project discovery ended or the patience ran out; never
    // cancels the discovery.
    std::function<QCoro::Task<>(std::chrono::duration<double> patience)> waitForProjectDiscovery;
};

// Everything above, given to the store when it is built; empty members
// fall back to the live services named beside them.
struct CleaningCollaborators {
    std::shared_ptr<CleaningDeleter> deleter;                 // the store's file deleter
    std::shared_ptr<ScheduledCleanupNotifier> notifier;       // none: nothing is posted
    std::shared_ptr<CloudDownloadRemover> downloadRemover;    // none: the store's one `ICloudDownloadRemover`
    std::shared_ptr<UninstallRetryService> uninstallRetries;  // none: the store's own retries
    SafeCleanupRescanSteps rescan;
    std::function<bool(const std::filesystem::path&)> isExcluded;  // the user's excluded paths
    std::function<bool(const std::filesystem::path&)> fileExists;  // the file system
    // The project artefact rules judge folders chosen by name.
    CleaningRules::ReinstallEvaluator reinstallEvaluator = ReinstallSafetyEvaluator::evaluateByFolderNameDeleting;
    std::function<bool(const std::filesystem::path&)> isOfferedForCleanup;  // the deletion safety policy
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;          // a timer on the main thread
    CleanupHistoryStore* history = nullptr;                                 // the shared history
    CleanupLedgerStore* ledger = nullptr;                                   // the shared ledger
};

}  // namespace vantorel
