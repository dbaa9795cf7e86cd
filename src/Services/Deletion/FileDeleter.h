#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Services/Deletion/DeletionRules.h"
#include "Services/Deletion/Report/CleanFailureReason.h"
#include "Services/Deletion/Report/DeletionProgress.h"
#include "Services/Deletion/Report/DeletionReport.h"
#include "Services/HelperClient/PrivilegedMove.h"
#include "Services/Verdicts/ScanExclusions.h"

namespace vantorel {

struct TrashOutcome;

// The answer to a retry of one failed item.
struct RetryOutcome {
    enum class Kind {
        removed,      // the retry removed at least one item
        failed,       // the item is still there, for `reason`
        alreadyGone,  // nothing was left to remove
    };

    Kind kind = Kind::alreadyGone;
    // For `removed`: bytes moved to the Trash plus bytes removed directly,
    // whether everything removed went to the Trash, and what else the pass
    // reported.
    std::int64_t bytes = 0;
    bool movedToTrash = true;
    std::vector<FailedDeletionItem> failedItems;
    std::vector<KeptRuntimeDownload> keptRuntimeDownloads;
    // For `failed`.
    CleanFailureReason reason = CleanFailureReason::unknown;

    static RetryOutcome failure(CleanFailureReason reason) { return {Kind::failed, 0, true, {}, {}, reason}; }
    static RetryOutcome gone() { return {}; }

    bool operator==(const RetryOutcome&) const = default;
};

// The application's only remover. Every cleanup passes through one of its
// two passes, which re-check each item right before touching it, handle
// the items strictly one after another in the order given, report progress
// and always answer a report: no problem ends a run early or escapes it.
// The passes block their thread; run them off the main thread. The deleter
// keeps no state between runs and may be used from any thread.
class FileDeleter {
public:
    // Path keys are standardized paths.
    using NameMap = std::map<std::string, std::string>;
    using SizeMap = std::map<std::string, std::int64_t>;
    using PathSet = std::set<std::string>;

    // What one folder listing found.
    struct Listing {
        std::vector<std::filesystem::path> entries;
        std::optional<FileError> error;
    };

    // Moves one item to the Trash; the error when it did not move.
    using TrashFunction = std::function<std::optional<FileError>(const std::filesystem::path&)>;
    using ListContents = std::function<Listing(const std::filesystem::path&)>;
    using SimulatorRuntimeRemover = std::function<SimulatorRuntimeRemoval(const std::string& identifier)>;
    using SimulatorDeviceRemover =
        std::function<SimulatorDeviceRemoval(const std::string& udid, const std::filesystem::path& folder)>;

    // Everything the deleter calls out to; tests replace any of them.
    struct Collaborators {
        SimulatorRuntimeRemover simulatorRuntimeRemover;
        SimulatorDeviceRemover simulatorDeviceRemover;
        PrivilegedUninstall::Mover privilegedMover;
        // Whether the system upgrade's staged install data may be removed.
        std::function<bool()> installLeftoverRule;
        std::filesystem::path home;
        TrashFunction trash;
        ListContents listContents;
        std::function<bool()> fullDiskAccessGranted;
        CacheSafetyRules safety;
        // The user's exclusions as they stand now; asked right before items
        // move, so an exclusion added after the scan still holds.
        std::function<ScanExclusions()> exclusions;
        UserSelectedEligibility eligibility;
        AppLocationRules appLocations;

        // The live collaborators for `home`.
        static Collaborators live(const std::filesystem::path& home);
    };

    // The deleter for the current user's home folder.
    FileDeleter();
    explicit FileDeleter(const std::filesystem::path& home);
    explicit FileDeleter(Collaborators collaborators);

    const Collaborators& collaborators() const { return collaborators_; }

    // The cache pass, for junk and developer findings: each path is
    // re-checked with the deletion safety policy; installer leftovers go to
    // the privileged helper after every other item, simulator runtimes and
    // devices to the simulator tool, folders that must stay are emptied, and
    // everything else moves to the Trash.
    DeletionReport deleteItems(const std::vector<std::filesystem::path>& urls, const NameMap& pathToDisplayName = {},
                               const SizeMap& pathToExpectedSizeBytes = {},
                               const NameMap& simulatorRuntimeIDsByPath = {},
                               const DeletionProgressHandler& onProgress = {}) const;

    // The user-selected pass, for large files, AI-model files, apps and
    // their leftovers and command-line tools: each path is re-checked with
    // the eligibility rules of the feature that offered it, moved to the
    // Trash, and failures of `privilegedEligiblePaths` are offered to the
    // privileged helper at the end. AI-model paths and `uninstallPaths` (the
    // apps and leftovers of an uninstall) answer to their own rule alone;
    // every other path to the rules of the other features.
    DeletionReport deleteUserSelectedFiles(
        const std::vector<std::filesystem::path>& urls, const NameMap& pathToDisplayName = {},
        const SizeMap& pathToExpectedSizeBytes = {}, const PathSet& aiModelPaths = {},
        const PathSet& privilegedEligiblePaths = {}, const PathSet& privilegedBundlePaths = {},
        const DeletionProgressHandler& onProgress = {}, const PathSet& uninstallPaths = {}) const;

    // Tries one failed item again along the route that first brought it here.
    RetryOutcome retryDeleteItem(const std::filesystem::path& url, const std::optional<std::string>& displayName,
                                 std::int64_t expectedSizeBytes, DeletionRoute route,
                                 const std::optional<std::string>& simulatorRuntimeID = std::nullopt) const;

    // Items removed without the Trash: simulator runtimes and device folders.
    static bool removesDirectly(const std::filesystem::path& url, const PathSet& simulatorRuntimePaths);
    // The UDID of a simulator device folder (".../CoreSimulator/Devices/<UUID>"),
    // as its folder name is written.
    static std::optional<std::string> coreSimulatorDeviceUDID(const std::filesystem::path& url);
    // False only when the item is known to be gone (a missing path or folder on the way).
    static bool stillOnDisk(const std::filesystem::path& url);
    // Why a move to the Trash failed, as the failure rules read it (the
    // folder that refused a permission kept); none when it moved.
    static std::optional<FileError> trashFailure(const TrashOutcome& outcome);
    // A folder's entries without hidden ones, in listing order.
    static Listing visibleContents(const std::filesystem::path& folder);
    // The size of each entry of a folder being emptied: a folder (not a link
    // to one) as measured by one folder-sizing batch, anything else its allocated
    // size; 0 when unknown.
    static std::map<std::filesystem::path, std::int64_t> contentsEntrySizes(
        const std::vector<std::filesystem::path>& entries);
    // The reason a candidate keeps when the privileged helper did not move it.
    static CleanFailureReason reasonAfterHelperFailure(const std::string& path, std::optional<int> code,
                                                       HelperMoveRefusal refusal);

    // The running values of a pass.
    struct Accumulators {
        std::int64_t bytesMovedToTrash = 0;
        std::vector<DeletedItem> deletedItems;
        std::vector<FailedDeletionItem> failedItems;
        std::vector<std::string> ownershipWarningPaths;
    };
    // Merges the helper's answer into a pass: failures it moved (or that
    // vanished after an answer in doubt) become items moved to the Trash;
    // candidates it did not move get a reason from its answer.
    static void foldPrivilegedResult(const PrivilegedMoveResult& result, const std::set<std::string>& candidateIDs,
                                     Accumulators& run, const NameMap& pathToDisplayName,
                                     const DeletionProgressHandler& onProgress);

private:
    struct Run;

    void applyPrivilegedFallback(Accumulators& run, const PathSet& privilegedEligiblePaths,
                                 const PathSet& privilegedBundlePaths, const NameMap& pathToDisplayName,
                                 const DeletionProgressHandler& onProgress) const;
    // Empties a folder that stays: a contents-only folder, or one that holds
    // an excluded path.
    void cleanContents(Run& run, const std::filesystem::path& url, const Listing& listing,
                       const std::string& lookupPath, const std::optional<std::string>& name,
                       const SizeMap& pathToExpectedSizeBytes, const DeletionProgressHandler& onProgress) const;
    struct MovedEntries {
        std::int64_t bytes = 0;
        bool any = false;
    };
    MovedEntries moveEntries(Run& run, const std::vector<std::filesystem::path>& entries,
                             const DeletionProgressHandler& onProgress) const;
    ScanExclusions currentExclusions() const;
    void moveInstallLeftovers(Run& run, const std::vector<std::filesystem::path>& leftovers,
                              const NameMap& pathToDisplayName, const SizeMap& pathToExpectedSizeBytes,
                              const DeletionProgressHandler& onProgress) const;
    void recordDeletionFailure(Run& run, const std::string& path, const FileError& error,
                               const std::optional<std::string>& displayName, std::int64_t sizeBytes,
                               DeletionRoute route) const;
    bool isChosenBundle(const std::string& path, const PathSet& privilegedBundlePaths) const;
    bool helperCanReach(const std::string& path, const PathSet& privilegedBundlePaths) const;

    Collaborators collaborators_;
};

}  // namespace vantorel
